// bench/masking [MB]: what the log's choices cost, each beside a bare side
// doing the same work without them, in one run.
// - The level-5 trace of a poll answer of MB megabytes (8 by default; dates,
//   prices, phones, part numbers, order ids, now and then a card or a
//   password in a buyer's note): written as the trace writes it (each field
//   chosen by its name, XRequest::MaskedDocument, appended to the log),
//   beside the bare write of the same parsed answer (libxml2's dump of it
//   appended alike). Goal: at most 2x.
// - 20,000 short exchanges (a request and its answer of a few hundred bytes)
//   traced and appended line by line as the log does (one open per line),
//   beside the bare dump and append of the same documents. Goal: at most 1.5x.
// - 100,000 short log lines through the last net and appended, beside their
//   bare append. Goal: at most 1.5x.
// Best of five runs each.

#include "app/SecretText.h"
#include "net/XRequest.h"
#include "net/XmlUtil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QByteArray Answer(int megabytes)
{
    QByteArray text = "<kv_response result_code=\"0\"><query_list>";
    const qsizetype target = qsizetype(megabytes) * 1024 * 1024;
    for (int i = 0; text.size() < target; ++i) {
        QString note = QStringLiteral("Call 555-123-%1, part no. 12345-678-90, qty 12, ref %2.")
                           .arg(1000 + i % 9000)
                           .arg(1234567812345678LL + i);
        if (i % 20 == 0)
            note += QStringLiteral(" Use 4111 1111 1111 1111 12/29 123");
        if (i % 50 == 0)
            note += QStringLiteral(" &lt;password&gt;pw%1&lt;/password&gt;").arg(i);
        text += QStringLiteral("<query><query_id>Q-%1</query_id><post_date>2024-05-03 10:%2:00</post_date>"
                               "<v_year>2004</v_year><v_make>Ford</v_make><v_model>Focus</v_model>"
                               "<p_name>Alternator</p_name><price>125.50</price><phone>(555) 010-2030</phone>"
                               "<order_id>%3</order_id><notes>%4</notes></query>")
                    .arg(i)
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(9876543210123456LL + i)
                    .arg(note)
                    .toUtf8();
    }
    return text + "</query_list></kv_response>";
}

QByteArray ShortRequest(int i)
{
    return QStringLiteral("<kv_request operation=\"newQuote\" session_id=\"S-%1\"><quote><query_id>Q-%1</query_id>"
                          "<price>%2.50</price><quantity>%3</quantity><condition>Used</condition>"
                          "<notes>Fits 2004-2007, tested, ships in 2 days</notes></quote></kv_request>")
        .arg(i)
        .arg(100 + i % 900)
        .arg(1 + i % 5)
        .toUtf8();
}

QByteArray ShortAnswer(int i)
{
    return QStringLiteral("<kv_response result_code=\"0\"><quote_id>%1</quote_id><create_time>2024-05-03 "
                          "10:15:00</create_time></kv_response>")
        .arg(700000 + i)
        .toUtf8();
}

QStringList Lines(int count)
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0: lines << QStringLiteral("Complete"); break;
        case 1: lines << QStringLiteral("Poll: %1 queries, %2 quotes stored in %3 ms").arg(i % 97).arg(i % 13).arg(i); break;
        case 2: lines << QStringLiteral("Row %1\tstock ABC-%2\tskipped: no price").arg(i).arg(i % 10000); break;
        default: lines << QStringLiteral("HTTP Error: 500 Internal Server Error"); break;
        }
    }
    return lines;
}

double BestMs(const std::function<void()> &run)
{
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// As the log writes a line: the file opened, the line's UTF-8 appended, closed.
void Append(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(text.toUtf8());
}

// The bare side's text: the parsed document dumped as it is.
QString Dumped(const XmlNode &root)
{
    QString text;
    if (xmlBuffer *buffer = xmlBufferCreate()) {
        xmlNodeDump(buffer, root.Doc().get(), root.Raw(), 0, 0);
        text = QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
        xmlBufferFree(buffer);
    }
    return text;
}

const char *Verdict(double ratio, double target)
{
    return ratio <= target ? "met" : "missed";
}

} // namespace

int main(int argc, char *argv[])
{
    const int megabytes = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 8;
    QTemporaryDir dir;
    const QString traced = dir.filePath(QStringLiteral("trace.log"));
    const QString bare = dir.filePath(QStringLiteral("bare.log"));

    const XmlDoc answer = XmlDoc::Parse(Answer(megabytes));
    QList<XmlDoc> exchanges;
    for (int i = 0; i < 20000; ++i)
        exchanges << XmlDoc::Parse(i % 2 ? ShortAnswer(i) : ShortRequest(i));
    const QStringList lines = Lines(100000);
    if (answer.IsNull())
        return 1;

    qsizetype kept = 0;
    const double traceAnswer = BestMs([&] {
        QFile::remove(traced);
        const QString text = XRequest::MaskedDocument(answer.Root());
        kept += text.size();
        Append(traced, text);
    });
    const double bareAnswer = BestMs([&] {
        QFile::remove(bare);
        const QString text = Dumped(answer.Root());
        kept += text.size();
        Append(bare, text);
    });
    const double traceShort = BestMs([&] {
        QFile::remove(traced);
        for (const XmlDoc &doc : exchanges)
            Append(traced, XRequest::MaskedDocument(doc.Root()));
    });
    const double bareShort = BestMs([&] {
        QFile::remove(bare);
        for (const XmlDoc &doc : exchanges)
            Append(bare, Dumped(doc.Root()));
    });
    const double netLines = BestMs([&] {
        QFile::remove(traced);
        for (const QString &line : lines)
            Append(traced, SecretText::MaskText(line));
    });
    const double bareLines = BestMs([&] {
        QFile::remove(bare);
        for (const QString &line : lines)
            Append(bare, line);
    });

    // The trace wrote what it should: no secret, the structure kept.
    QFile::remove(traced);
    const QString text = XRequest::MaskedDocument(answer.Root());
    if (text.contains(QLatin1String("4111 1111")) || text.contains(QLatin1String("&gt;pw")) ||
        !text.contains(QLatin1String("<post_date>2024-05-03 10:00:00</post_date>")) || kept == 0) {
        std::printf("the trace wrote a secret or lost the answer's values\n");
        return 1;
    }
    const double a = traceAnswer / bareAnswer;
    const double s = traceShort / bareShort;
    const double l = netLines / bareLines;
    std::printf("answer of %d MB: traced in %.1f ms, dumped and written bare in %.1f ms\n", megabytes, traceAnswer,
                bareAnswer);
    std::printf("20000 short exchanges: traced in %.1f ms, bare in %.1f ms\n", traceShort, bareShort);
    std::printf("100000 short lines: through the net in %.1f ms, bare in %.1f ms\n", netLines, bareLines);
    std::printf("goal level-5 trace of a %d MB answer: %.2fx its bare write (target at most 2x): %s\n", megabytes, a,
                Verdict(a, 2.0));
    std::printf("goal level-5 trace of short exchanges: %.2fx their bare write (target at most 1.5x): %s\n", s,
                Verdict(s, 1.5));
    std::printf("goal short log lines through the last net: %.2fx their bare write (target at most 1.5x): %s\n", l,
                Verdict(l, 1.5));
    return 0;
}
