/*
 * Hands out an opener that reads the trace afresh on each call, or gives nullptr and the reason.
 */
#include "sim/replaysource.h"

ReplaySourceOpener TraceFileSource::opener(const QString &path)
{
    return [path](QString *error) -> std::unique_ptr<ReplaySource> {
        auto source = std::make_unique<TraceFileSource>(path);
        if (!source->error().isEmpty()) {
            if (error)
                *error = source->error();
            return nullptr;
        }
        return source;
    };
}
