#include "WebEngineApi.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

namespace {

constexpr char kLibrary[] = "libkorvant-webengine.so";

IWebEngine *g_engine = nullptr;
QString g_failure;
bool g_tried = false;

void *OpenLibrary()
{
    // In the program's folder, where both the build and the installed program
    // keep it; else by name (a program linked with it has it open already,
    // and the build's run path names its folder).
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/engine/") + QLatin1String(kLibrary);
    if (QFile::exists(beside)) {
        if (void *handle = ::dlopen(QFile::encodeName(beside).constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        g_failure = QString::fromLocal8Bit(::dlerror());
    }
    if (void *handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL))
        return handle;
    // The folder's library that would not open says more than a search by name.
    if (g_failure.isEmpty())
        g_failure = QString::fromLocal8Bit(::dlerror());
    return nullptr;
}

} // namespace

namespace WebEngine {

IWebEngine *Get(QString *why)
{
    if (!g_tried) {
        g_tried = true;
        if (void *handle = OpenLibrary()) {
            auto entry = reinterpret_cast<KorvantWebEngineEntry>(::dlsym(handle, "korvant_web_engine"));
            g_engine = entry ? entry() : nullptr;
            if (!g_engine)
                g_failure = QStringLiteral("%1 has no engine").arg(QLatin1String(kLibrary));
        }
    }
    if (!g_engine && why)
        *why = g_failure;
    return g_engine;
}

} // namespace WebEngine
