// bench/hotdeal [MB] [N]: a hot deal with N pictures (6) of about MB megabytes
// each (6) prepared and sent as "newDeal" to the test server in its own
// process, beside a bare base64 of the same files in the same run; the time
// and the peak memory the send added (the high-water mark reset before it),
// as a multiple of the pictures' size. Goals: under 10x the bare time, at
// most 2x the pictures.
//
// The send is the client's work up to the last byte handed to the socket,
// and the server's reading is in the way of it: the test server reads a
// posted body into one buffer taken at its declared length and left to the
// next body (the HTTP library's own reading appended to a string that kept
// doubling, and was then most of the exchange; a fresh buffer per send had
// the system clear its pages while the client waited). The baseline stays the encoding alone, which
// no way of sending avoids; adding a bare send of the same bytes to it would
// also hide the client's own costs of sending (escaping the page as it goes
// out, the saved copy of the request).

#include "../tests/forms/FormsFixture.h"

#include "forms/HotDealForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

qint64 StatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// A noisy picture, which JPEG cannot shrink, of about the size asked.
QString MakePicture(const QString &path, qint64 bytes)
{
    const int height = int(std::sqrt(double(bytes) / 2.0 * 3 / 4));
    QImage image(height * 4 / 3, height, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random->generate() | 0xff000000u;
    }
    image.save(path, "JPG", 100);
    return path;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestEnv::PrepareProcess();
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 6;
    const int count = qBound(1, argc > 2 ? QByteArray(argv[2]).toInt() : 6, HotDealForm::PictureRows);

    QProcess server;
    server.start(QStringLiteral(KORVANT_BIN_DIR "/korvant-testserver"), {});
    if (!server.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the test server did not start\n");
        return 1;
    }
    const QString url = QString::fromUtf8(server.readLine()).trimmed().section(u' ', 1);

    NetInit net;
    TestApp t(FormsOptions());
    t.App().SetModuleFolder(QStringLiteral(KORVANT_SOURCE_DIR "/res/"));
    theSettings().SetString(Setting::ServerURL, url);
    theApp().GetSession().SetPassportId(QStringLiteral("P1000"));
    theApp().GetSession().LoggedIn(QStringLiteral("S-1"));
    theDatabase().init();
    ProfileData profile;
    profile.name = QStringLiteral("Dana Seller");
    theProfile().Set(profile);

    HotDealForm form;
    form.title = QStringLiteral("Six wheels");
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        form.picturePath[i] = MakePicture(t.DataFolder() + QStringLiteral("picture%1.jpg").arg(i + 1),
                                          qint64(megabytes) * 1024 * 1024);
        total += QFileInfo(form.picturePath[i]).size();
    }

    // The bare work first, so both find the files in the page cache: each
    // picture read and base64-encoded, best of three.
    double bareMs = 1e9;
    qint64 encoded = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer bare;
        bare.start();
        encoded = 0;
        for (int i = 0; i < count; ++i) {
            QFile file(form.picturePath[i]);
            if (file.open(QIODevice::ReadOnly))
                encoded += file.readAll().toBase64().size();
        }
        bareMs = std::min(bareMs, double(bare.nsecsElapsed()) / 1e6);
    }

    // Writing 5 resets the high-water mark to the current resident size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = StatusKb("VmRSS:");
    QElapsedTimer send;
    send.start();
    SubmitPipeline pipeline;
    FormOutcome outcome = form.Submit(pipeline);
    double sendMs = double(send.nsecsElapsed()) / 1e6;
    const qint64 peak = StatusKb("VmHWM:");
    // The time is the best of three sends, as the bare time is the best of
    // three encodings; the memory is the first send's.
    for (int round = 1; round < 3 && outcome == FormOutcome::Sent; ++round) {
        send.restart();
        SubmitPipeline again;
        outcome = form.Submit(again);
        sendMs = std::min(sendMs, double(send.nsecsElapsed()) / 1e6);
    }

    server.terminate();
    server.waitForFinished(5000);
    const double ratio = sendMs / bareMs;
    const double memory = double(peak - before) * 1024.0 / double(total);
    std::printf("%d pictures, %.1f MB: newDeal %.0f ms (%s, id %s), bare base64 %.0f ms (%lld bytes), ratio %.1f;"
                " memory added %.1f MB = %.2fx the pictures\n",
                count, double(total) / 1048576.0, sendMs, outcome == FormOutcome::Sent ? "sent" : "NOT sent",
                qPrintable(form.DealId()), bareMs, static_cast<long long>(encoded), ratio,
                double(peak - before) / 1024.0, memory);
    std::printf("goal newDeal time: %.1fx a bare base64 of the pictures (target under 10x): %s\n", ratio,
                outcome == FormOutcome::Sent && ratio < 10 ? "met" : "missed");
    std::printf("goal newDeal memory added: %.2fx the pictures (target at most 2x): %s\n", memory,
                outcome == FormOutcome::Sent && memory <= 2 ? "met" : "missed");
    return outcome == FormOutcome::Sent ? 0 : 1;
}
