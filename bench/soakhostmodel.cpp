#include "bench/soakhostmodel.h"

#include "core/controlcharacters.h"

namespace {

using namespace ControlCharacter;

// How near a limit a time may lie before the clock's resolution decides.
constexpr qint64 quietBandNs = 3000000;    // around CharWait
constexpr qint64 deadlineBandNs = 5000000; // around ResponseWait
// A block that began this long before a wait is one the wait did not see begin.
constexpr qint64 beforeWaitNs = 2000000;

QByteArray one(char c)
{
    return QByteArray(1, c);
}

QByteArray two(char a, char b)
{
    QByteArray text;
    text += a;
    text += b;
    return text;
}

// A unit block as the tool receives it: when its first and last characters arrive.
struct Block {
    QByteArray bytes;
    qint64 firstNs = 0;
    qint64 lastNs = 0;
};

// The readings left to the clock's resolution: each call of choose() takes the
// next one given, and false beyond them.
class Choices {
public:
    explicit Choices(const QList<bool> &given) : m_given(given) {}
    bool choose()
    {
        const int at = m_used++;
        return at < m_given.size() ? m_given.at(at) : false;
    }
    int used() const { return m_used; }

private:
    QList<bool> m_given;
    int m_used = 0;
};

// The host's side of the protocol, run over the transcript.
class HostModel {
public:
    HostModel(const SoakOracle::Input &input, Choices &choices) : in(input), choices(choices)
    {
        state = input.before;
        charWaitNs = qint64(input.charWaitMs) * 1000000;
        responseWaitNs = qint64(input.responseWaitMs) * 1000000;
        readTranscript();
        for (const TimedPane::Insert &insert : input.monitor) {
            if (insert.text.startsWith("\r\nSD:"))
                toolSends.append(insert);
        }
        nowNs = input.monitor.isEmpty() ? 0 : input.monitor.first().timeNs;
    }

    SoakOracle::Outcome run()
    {
        if (!in.frame.isEmpty())
            SendProcess(in.frame);
        // Whatever else the unit sent reaches the receive handler.
        while (next < blocks.size()) {
            const Block block = blocks.at(next++);
            showReceived(block.bytes);
            nowNs = block.lastNs + charWaitNs;
            receiveHandler(block.bytes);
        }
        // A loss that no wait noticed comes when the tool is idle: its note only.
        if (closeNs >= 0 && !lossNoted)
            noteLoss();
        outcome.after = state;
        outcome.lineClosed = closeNs >= 0;
        return outcome;
    }

private:
    enum class Verdict { GoOn, Refused, Unexpected, Aborted };

    // The tool's note of a lost line; the exchange it ends stops there.
    void noteLoss()
    {
        outcome.monitor.append({QByteArray(), "Port lost: " + in.loss.deviceAndCause().toUtf8()});
        lossNoted = true;
    }

    void readTranscript()
    {
        for (const TranscriptEntry &entry : in.transcript) {
            const qint64 at = in.unitStartNs + entry.timeUs * 1000;
            if (entry.direction != TranscriptEntry::UnitToHost)
                continue;
            if (entry.block.isEmpty()) {
                if (entry.note.startsWith(QLatin1String("line closed")) && closeNs < 0)
                    closeNs = at;
                continue;
            }
            // Each character is on the line one character time after the one before.
            Block piece;
            piece.bytes = entry.block;
            piece.firstNs = at + in.characterNs;
            piece.lastNs = at + entry.block.size() * in.characterNs;
            if (!blocks.isEmpty()) {
                const qint64 quiet = piece.firstNs - blocks.last().lastNs;
                const bool joined = quiet < charWaitNs - quietBandNs
                                    || (quiet < charWaitNs + quietBandNs && choose());
                if (joined) {
                    blocks.last().bytes += piece.bytes;
                    blocks.last().lastNs = piece.lastNs;
                    continue;
                }
            }
            blocks.append(piece);
        }
    }

    bool choose()
    {
        ++outcome.choicePoints;
        return choices.choose();
    }

    // ---- the line and the monitor

    void showSent(const QByteArray &block) { outcome.monitor.append({"SD:", block}); }
    void showReceived(const QByteArray &block) { outcome.monitor.append({"RD:", block}); }

    // Sends a block and says when: at the tool's own "SD:" line for it, when the
    // tool wrote the same one in that place.
    qint64 send(const QByteArray &block)
    {
        showSent(block);
        qint64 at = nowNs;
        if (sendCount < toolSends.size() && toolSends.at(sendCount).text.mid(5) == SoakOracle::hex(block).toLatin1())
            at = toolSends.at(sendCount).timeNs;
        ++sendCount;
        if (closeNs < 0 || at < closeNs)
            outcome.lineBytes += UnitTranscript::masked(block);
        nowNs = at;
        return at;
    }

    // The first block that begins within ResponseWait of startNs, or empty.
    QByteArray ReceiveWait(qint64 startNs)
    {
        // Blocks that began before the wait were gathered while the host was
        // busy with its own blocks, and are dropped.
        while (next < blocks.size() && blocks.at(next).firstNs < startNs - beforeWaitNs)
            showReceived(blocks.at(next++).bytes);
        const qint64 deadline = startNs + responseWaitNs;
        if (next < blocks.size()) {
            const Block &block = blocks.at(next);
            const bool inTime = block.firstNs < deadline - deadlineBandNs
                                || (block.firstNs < deadline + deadlineBandNs && choose());
            if (inTime && (closeNs < 0 || block.firstNs < closeNs)) {
                ++next;
                showReceived(block.bytes);
                nowNs = block.lastNs + charWaitNs;
                return block.bytes;
            }
        }
        // The line closed within the wait: the wait, and the exchange, end there.
        if (closeNs >= 0 && closeNs < deadline && !lossNoted) {
            noteLoss();
            nowNs = closeNs;
            return {};
        }
        nowNs = deadline;
        return {};
    }

    // ---- the host's procedures

    static bool isNak(const QByteArray &answer) { return answer == one(NAK) || answer == two(NAK, CR); }
    static bool announcesData(const QByteArray &answer)
    {
        return answer == two(ACK, ENQ) || answer == QByteArray("\x06\r\x05\r");
    }

    Verdict classify(const QByteArray &answer) const
    {
        if (answer.isEmpty() || isNak(answer) || answer == one(CAN) || answer == two(CAN, CR))
            return Verdict::Refused;
        if (answer == one(ACK) || answer == two(ACK, CR) || announcesData(answer))
            return Verdict::GoOn;
        return state.DataExpected ? Verdict::GoOn : Verdict::Unexpected;
    }

    Verdict Send(const QByteArray &block)
    {
        if (lossNoted)
            return Verdict::Aborted;
        const qint64 at = send(block);
        const QByteArray answer = ReceiveWait(at);
        if (lossNoted)
            return Verdict::Aborted;
        state.ResponseData = answer;
        return classify(state.ResponseData);
    }

    void SendProcess(const QByteArray &frame)
    {
        state.StatusText.clear();
        bool overflow = false;
        bool unexpected = false;
        for (int attempt = 1; attempt <= in.retryMax; ++attempt) {
            Verdict verdict = Send(one(ENQ));
            bool accepted = false;
            if (verdict == Verdict::GoOn) {
                verdict = Send(frame);
                if (verdict == Verdict::GoOn) {
                    accepted = true;
                    verdict = Send(one(EOT));
                }
            }
            if (verdict == Verdict::Aborted)
                break;
            // The frame never reached the unit: an answer it may not give is no success.
            if (!accepted && verdict == Verdict::Unexpected)
                unexpected = true;
            if (!isNak(state.ResponseData))
                break;
            if (attempt == in.retryMax)
                overflow = true;
        }

        state.ResponseOK = false;
        const char first = state.ResponseData.isEmpty() ? 0 : state.ResponseData.at(0);
        if (lossNoted) {
            // The loss ended the exchange: it is the outcome.
            state.StatusText = in.loss.description();
            overflow = false;
        } else if (state.ResponseData.isEmpty())
            state.StatusText = QStringLiteral("No response");
        else if (first == NAK)
            state.StatusText = QStringLiteral("[NAK] Received");
        else if (first == CAN)
            state.StatusText = QStringLiteral("[CAN] Received");
        else if (first == DLE)
            state.StatusText = QStringLiteral("[DLE] Received");
        else if (unexpected)
            state.StatusText = QStringLiteral("Unexpected response");
        else {
            state.StatusText = QStringLiteral("Command and response OK");
            state.ResponseOK = true;
            if (announcesData(state.ResponseData)) {
                state.DataExpected = true;
                send(one(ACK));
            }
        }

        if (overflow) {
            state.StatusText = QStringLiteral("Communication Data Error. Data send overflow.\r\n") + state.StatusText;
            state.messageLine = QStringLiteral("Status : ") + state.StatusText;
            outcome.boxTitles << QStringLiteral("Communication Error");
        } else {
            ResponseMessage();
        }
    }

    void ResponseMessage()
    {
        if (!state.ResponseOK) {
            state.messageLine = QStringLiteral("Status : Communication error.  ") + state.StatusText;
            ++outcome.beeps;
            return;
        }
        const QByteArray &data = state.ResponseData;
        const qsizetype stx = data.indexOf(STX);
        const QByteArray code = stx >= 0 ? data.mid(stx + 1, 2) : data.left(2);
        if (code == "DR")
            state.StatusText = QStringLiteral("Read response");
        else if (code == "DW")
            state.StatusText = QStringLiteral("Write verify response");
        else if (code == "DH")
            state.StatusText = QStringLiteral("Card holding event response");
        else if (code == "DA")
            state.StatusText = QStringLiteral("Unit status response");
        else if (code == "DE")
            state.StatusText = QStringLiteral("EEPROM Data response");
        state.messageLine = QStringLiteral("Status : ") + state.StatusText;
    }

    void receiveHandler(const QByteArray &block)
    {
        state.ResponseData = block;
        const char first = block.isEmpty() ? 0 : block.at(0);
        if (block.isEmpty() || first == NAK || first == CAN) {
            state.DataExpected = false;
        } else if (first == ENQ) {
            state.DataExpected = true;
            send(one(ACK));
        } else if (first == EOT) {
            send(one(state.DataExpected && state.DataReceived ? ACK : NAK));
            state.DataExpected = false;
            state.DataReceived = false;
        } else if (first == ACK) {
            // nothing to answer
        } else {
            if (state.DataExpected)
                state.DataReceived = true;
            ReceiveProcess();
        }
        ResponseMessage();
    }

    // The block check of a frame in the host's BCC mode, from the character
    // after STX to the last before the BCC field.
    bool checkBcc(const QByteArray &frame)
    {
        QByteArray body = frame;
        if (in.bccMode == 1) {
            if (body.isEmpty()) {
                outcome.boxTitles << QStringLiteral("Warning");
                return false;
            }
            body.chop(1);
        } else if (in.bccMode == 2) {
            if (body.endsWith(CR))
                body.chop(1);
            if (body.size() < 2) {
                outcome.boxTitles << QStringLiteral("Warning");
                return false;
            }
            body.chop(2);
        } else {
            return true;
        }
        quint8 check = 0;
        for (qsizetype i = 1; i < body.size(); ++i)
            check ^= quint8(body.at(i));
        QByteArray rebuilt = body;
        if (in.bccMode == 1)
            rebuilt += char(check);
        else
            rebuilt += QByteArray::number(check, 16).toUpper().rightJustified(2, '0') + CR;
        return rebuilt == frame;
    }

    void ReceiveProcess()
    {
        bool ok = true;
        int nakCount = 0;
        for (;;) {
            if (!state.ResponseData.startsWith(STX)) {
                ok = false;
                break;
            }
            if (checkBcc(state.ResponseData))
                break;
            outcome.monitor.append({QByteArray(), "   <BCC Error>"});
            ++nakCount;
            if (nakCount >= in.retryMax) {
                ok = false;
                send(one(CAN));
                break;
            }
            const qint64 at = send(one(NAK));
            state.ResponseData = ReceiveWait(at);
            if (lossNoted) {
                // The line went while the repeat was awaited: no answer goes out.
                state.ResponseOK = false;
                state.StatusText = in.loss.description();
                return;
            }
            if (state.ResponseData.isEmpty()) {
                ok = false;
                break;
            }
        }
        const char first = state.ResponseData.isEmpty() ? 0 : state.ResponseData.at(0);
        if (state.ResponseData.isEmpty())
            state.StatusText = QStringLiteral("No response");
        else if (first == NAK)
            state.StatusText = QStringLiteral("[NAK] Received");
        else if (first == CAN)
            state.StatusText = QStringLiteral("[CAN] Received");
        else if (!ok)
            // A frame without its start character is no success, and its text says so.
            state.StatusText = QStringLiteral("Unexpected response");
        else
            state.StatusText = QStringLiteral("Command and response OK");
        if (ok)
            send(one(ACK));
        if (nakCount >= in.retryMax) {
            ok = false;
            state.StatusText = QStringLiteral("Communication Data Error\r\nNAK send overflow");
        }
        state.ResponseOK = ok;
    }

    const SoakOracle::Input &in;
    Choices &choices;
    SoakOracle::HostState state;
    SoakOracle::Outcome outcome;
    qint64 charWaitNs = 0;
    qint64 responseWaitNs = 0;
    QList<Block> blocks;
    int next = 0;          // the first block not yet taken
    qint64 closeNs = -1;   // when the unit closed the line
    bool lossNoted = false; // the tool has noticed it
    QList<TimedPane::Insert> toolSends;
    int sendCount = 0;
    qint64 nowNs = 0;
};

} // namespace

SoakOracle::Outcome RunHostModel(const SoakOracle::Input &input, const QList<bool> &readings, int *readingsUsed)
{
    Choices choices(readings);
    HostModel model(input, choices);
    const SoakOracle::Outcome outcome = model.run();
    *readingsUsed = choices.used();
    return outcome;
}
