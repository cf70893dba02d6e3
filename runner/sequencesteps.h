#pragma once

// The list of steps of a sequence, read into a tree of command steps and
// groups (never unrolled). The tree is bounded: groups nest at most
// MaxGroupDepth deep, a list may not hold itself (an alias inside its own
// anchor), and the file, with every alias counted as often as it is used,
// holds at most MaxStepEntries steps and groups.

#include "runner/sequence.h"
#include "core/catalogue.h"
#include "runner/sequenceoptions.h"

#include <yaml-cpp/yaml.h>

constexpr int MaxGroupDepth = 32;
constexpr int MaxStepEntries = 10000;

class StepListParser {
public:
    StepListParser(const SequenceOptions &options, quint8 bccMode, const Refusal &refused, int timeoutMs)
        : m_options(options), m_bccMode(bccMode), m_refused(refused), m_timeoutMs(timeoutMs)
    {
    }

    QList<SequenceNode> parse(const YAML::Node &steps, bool stopOnFail);

private:
    QList<SequenceNode> parseList(const YAML::Node &list, const QString &prefix, bool stop);
    SequenceNode parseGroup(const YAML::Node &node, const QString &number, bool stop);
    SequenceNode parseStep(const YAML::Node &node, const QString &number, bool stop);
    QList<QByteArray> tracks(const YAML::Node &data);
    void parseExpectation(const YAML::Node &node, const CatalogueEntry &entry, SequenceStep &step);

    const SequenceOptions &m_options;
    quint8 m_bccMode;
    Refusal m_refused;
    int m_timeoutMs;
    QList<YAML::Node> m_open; // the lists being read, outer to inner
    int m_entries = 0;
    bool m_written = false;   // a Write comes before, in the order of the file
};
