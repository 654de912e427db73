// What the FTP client reads itself rather than through libcurl: the server's reply lines (the
// text of a refusal the user is shown) and the host field ("host" or "host:port").
//
// Input: one byte of mode. Mode 0: a reply line's bytes. Mode 1: the host field's text.

#include "FtpSession.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    if (in.byte() % 2 == 0) {
        const QByteArray line = in.rest();
        if (const std::optional<QByteArray> text = FtpSession::refusalText(line)) {
            Fuzz::check(line.size() >= 4 && line[0] >= '4' && line[0] <= '9', "a line that refuses nothing reads as a refusal");
            // libcurl hands over one line at a time, with its line break.
            Fuzz::check(!text->endsWith('\n') && !text->endsWith('\r'), "a refusal's text ends with a line break");
        }
        return 0;
    }
    const QString field = in.text(300);
    const int defaultPort = 21;
    QString host;
    int port = 0;
    if (FtpSession::splitHost(field, defaultPort, &host, &port)) {
        Fuzz::check(port >= 1 && port <= 65535, "a port outside 1 to 65535", field);
        Fuzz::check(!host.isEmpty(), "an empty host", field);
        // The host goes into the server's URL: nothing in it may end the host part or the line.
        for (const QChar c : host)
            Fuzz::check(c.unicode() > 0x20 && c.unicode() < 0x7F && !QStringLiteral("/?#@:\\[]").contains(c),
                        "the host holds a character that would change the URL", field + QStringLiteral(" -> ") + host);
    }
    return 0;
}
