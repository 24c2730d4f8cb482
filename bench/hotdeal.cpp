// bench/hotdeal [MB] [N]: a hot deal with N pictures (6) of about MB megabytes
// each (6) prepared and sent as "newDeal" to the test server in its own
// process, beside a bare base64 of the same files in the same run; the time
// and the peak memory the first send added (the high-water mark reset before
// it), as a multiple of the pictures' size. Goals: the first send at most 10x
// the bare time (the median of five encodings); at most 2x the pictures. The
// median of five sends is printed beside the first.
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
#include <vector>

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

    QString pictures[HotDealForm::PictureRows];
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        pictures[i] = MakePicture(t.DataFolder() + QStringLiteral("picture%1.jpg").arg(i + 1),
                                  qint64(megabytes) * 1024 * 1024);
        total += QFileInfo(pictures[i]).size();
    }

    // The bare work first, so both find the files in the page cache: each
    // picture read and base64-encoded, the median of five.
    constexpr int Rounds = 5;
    std::vector<double> bare;
    qint64 encoded = 0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        encoded = 0;
        for (int i = 0; i < count; ++i) {
            QFile file(pictures[i]);
            if (file.open(QIODevice::ReadOnly))
                encoded += file.readAll().toBase64().size();
        }
        bare.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // Writing 5 resets the high-water mark to the current resident size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = StatusKb("VmRSS:");
    // The first send is what the member waits for (nothing of it warmed);
    // the memory is the first send's, the median shows the ones after it.
    std::vector<double> sends;
    FormOutcome outcome = FormOutcome::Sent;
    qint64 peak = 0;
    QString dealId;
    for (int round = 0; round < Rounds && outcome == FormOutcome::Sent; ++round) {
        // A member's form sends once: each round is a new deal of its own.
        HotDealForm form;
        form.title = QStringLiteral("Six wheels");
        for (int i = 0; i < count; ++i)
            form.picturePath[i] = pictures[i];
        QElapsedTimer timer;
        timer.start();
        SubmitPipeline pipeline;
        outcome = form.Submit(pipeline);
        dealId = form.DealId();
        sends.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (round == 0)
            peak = StatusKb("VmHWM:");
    }
    const double firstMs = sends.front();
    std::sort(sends.begin(), sends.end());
    std::sort(bare.begin(), bare.end());
    const double sendMs = sends[sends.size() / 2];
    const double bareMs = bare[bare.size() / 2];

    server.terminate();
    server.waitForFinished(5000);
    const double ratio = firstMs / bareMs;
    const double memory = double(peak - before) * 1024.0 / double(total);
    std::printf("%d pictures, %.1f MB: newDeal first %.0f ms, median of %d %.0f ms (%s, id %s), bare base64 median "
                "%.0f ms (%lld bytes), first %.1fx, median %.1fx; memory added %.1f MB = %.2fx the pictures\n",
                count, double(total) / 1048576.0, firstMs, int(sends.size()), sendMs,
                outcome == FormOutcome::Sent ? "sent" : "NOT sent", qPrintable(dealId), bareMs,
                static_cast<long long>(encoded), ratio, sendMs / bareMs, double(peak - before) / 1024.0, memory);
    std::printf("goal newDeal first send: %.1fx a bare base64 of the pictures (target at most 10x): %s\n", ratio,
                outcome == FormOutcome::Sent && ratio <= 10 ? "met" : "missed");
    std::printf("goal newDeal memory added: %.2fx the pictures (target at most 2x): %s\n", memory,
                outcome == FormOutcome::Sent && memory <= 2 ? "met" : "missed");
    return outcome == FormOutcome::Sent ? 0 : 1;
}
