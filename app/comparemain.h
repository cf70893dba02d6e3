#pragma once

// "cardtool --compare-traces A.jsonl B.jsonl [--tolerance MS] [--json]".
int CompareMain(int argc, char *argv[]);
