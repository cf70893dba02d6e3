// A block sent as the operator typed it, beside the command transaction.

#include "engine/engine.h"

#include "link/serialcontrol.h"

bool Engine::SendRawBlock(const QByteArray &block)
{
    // Between the blocks of an exchange it would be taken for one of them.
    if (isBusy() || state.Sending || block.isEmpty())
        return false;
    try {
        if (!MSComm1.PortOpen())
            return false;
        showBlock(LineEvent::Kind::Sent, block);
        MSComm1.Output(block);
        return true;
    } catch (const std::exception &error) {
        emit problem(ExchangeProblem::of(error));
        return false;
    }
}
