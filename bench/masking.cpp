// bench/masking [MB]: what masking costs the log. A poll answer of MB
// megabytes (8 by default; dates, prices, phones, part numbers, order ids,
// now and then a card or a password in a buyer's note) masked as the trace
// masks it (SecretText::MaskText), beside a bare libxml2 parse of the same
// answer, which the trace does too (goal: at most 1x); 100,000 short log
// lines masked as the log masks every line, beside the bare write of the
// same lines to a file as the log writes them (goal: at most 0.5x). Best of
// five runs each.

#include "app/SecretText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString Answer(int megabytes)
{
    QString text = QStringLiteral("<kv_response result_code=\"0\"><query_list>");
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
                    .arg(note);
    }
    return text + QStringLiteral("</query_list></kv_response>");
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

// As the log writes a line: its UTF-8 appended to the file.
void Write(QFile &file, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    file.write(bytes);
    file.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    const int megabytes = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 8;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("kvc.log")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    const QString answer = Answer(megabytes);
    const QStringList lines = Lines(100000);

    qsizetype kept = 0;
    const double maskAnswer = BestMs([&] { kept += SecretText::MaskText(answer).size(); });
    const double parseAnswer = BestMs([&] {
        const QByteArray bytes = answer.toUtf8();
        xmlDoc *doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8", XML_PARSE_NONET);
        kept += doc ? 1 : 0;
        xmlFreeDoc(doc);
    });
    const double maskLines = BestMs([&] {
        for (const QString &line : lines)
            kept += SecretText::MaskText(line).size();
    });
    const double writeLines = BestMs([&] {
        file.resize(0);
        for (const QString &line : lines)
            Write(file, line);
    });
    const QString masked = SecretText::MaskText(answer);
    if (masked.contains(QLatin1String("4111 1111")) || masked.contains(QLatin1String("&gt;pw")) || kept == 0) {
        std::printf("masking left a secret in clear\n");
        return 1;
    }
    const double a = maskAnswer / parseAnswer;
    const double l = maskLines / writeLines;
    std::printf("answer of %d MB: masked in %.1f ms, parsed in %.1f ms\n", megabytes, maskAnswer, parseAnswer);
    std::printf("100000 short lines: masked in %.1f ms, written in %.1f ms\n", maskLines, writeLines);
    std::printf("goal masking a traced answer of %d MB: %.2fx a bare libxml2 parse of it (target at most 1x): %s\n",
                megabytes, a,
                a <= 1.0 ? "met" : "missed");
    std::printf("goal masking short log lines: %.2fx their bare write (target at most 0.5x): %s\n", l,
                l <= 0.5 ? "met" : "missed");
    return 0;
}
