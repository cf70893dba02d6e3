// The telnet and COM-PORT-OPTION machine against any bytes from a server:
// taken apart in pieces of any size it finds the same data, news and failure
// as in one piece; a subnegotiation never holds more than its bound; the
// answers it sends back never outgrow the negotiation that asked for them;
// and the line's characters of any text, sent through it, arrive unchanged.

#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzinput.h"
#include "link/telnetcodec.h"

namespace {

struct Taken {
    QByteArray data;
    QByteArray reply;
    QList<ComPortNews::Kind> news;
};

void add(Taken &taken, const TelnetCodec::Decoded &decoded)
{
    taken.data += decoded.data;
    taken.reply += decoded.reply;
    for (const ComPortNews &news : decoded.news)
        taken.news << news.kind;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 options = input.takeByte();
    const int piece = 1 + input.takeByte() % 16;
    const QByteArray wire = input.takeRest();

    auto started = [options] {
        TelnetCodec codec;
        if (options & 1)
            codec.opening();
        return codec;
    };

    TelnetCodec whole = started();
    Taken all;
    add(all, whole.decode(wire));

    TelnetCodec pieces = started();
    Taken split;
    for (qsizetype at = 0; at < wire.size(); at += piece)
        add(split, pieces.decode(wire.mid(at, piece)));

    FUZZ_CHECK(split.data == all.data);
    FUZZ_CHECK(split.reply == all.reply);
    FUZZ_CHECK(split.news == all.news);
    FUZZ_CHECK(pieces.failure() == whole.failure());
    // Data is never longer than the bytes it came in; each answer (3 bytes, or
    // the signature's 14) answers at least 3 bytes of negotiation.
    FUZZ_CHECK(all.data.size() <= wire.size());
    FUZZ_CHECK(all.reply.size() <= wire.size() * 14 / 3 + 14);

    // What the client sends, through a server's decoder of the same kind,
    // comes out as it went in: 0xFF and CR as data, never as commands.
    TelnetCodec client = started();
    client.decode(QByteArray("\xff\xfd\x00\xff\xfb\x00", 6)); // the server takes BINARY both ways
    const QByteArray text = wire.left(256);
    TelnetCodec server;
    server.decode(QByteArray("\xff\xfb\x00", 3)); // the client WILL BINARY
    const TelnetCodec::Decoded echoed = server.decode(client.encodeData(text));
    FUZZ_CHECK(echoed.data == text);
    FUZZ_CHECK(!server.failed());
    return 0;
}
