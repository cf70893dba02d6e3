#pragma once

// The engine with its transaction state open to the test, so that a test can
// set up the fields an edge case starts from (DataExpected left over, a
// ResponseData to judge) and read them afterwards.

#include "engine/engine.h"

class EngineUnderTest : public Engine {
public:
    using Engine::Engine;
    using Engine::state;
    using Engine::finishStep;
};
