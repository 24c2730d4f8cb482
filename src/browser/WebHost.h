#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include "WebEngineApi.h"

class IFrameCommands;

// What every browser pane of the program shares: the pages that ShowHtml serves
// through our own URL scheme and the files the scheme serves, the engine's
// private profile (started and stopped from here), and the window's commands.
// Made once at start-up (the frame factory's EnableControlContainer) before any
// browser and destroyed after the last one. The profile, which starts the web
// engine, is made when the first browser makes its view.
class WebHost : public QObject, public IPageSource
{
    Q_OBJECT
public:
    // Must run before the QApplication exists: no OpenGL context is made for
    // the views, and the web engine runs without its sandbox when the process
    // is root (the sandbox cannot start there).
    static void PrepareProcess();

    WebHost();
    ~WebHost() override;
    WebHost(const WebHost &) = delete;
    WebHost &operator=(const WebHost &) = delete;

    // The one host; null before it is made.
    static WebHost *Instance();

    // Registers our scheme and "app" and makes the private profile, once.
    void StartEngine(IWebEngine &engine);
    bool HasProfile() const { return m_engine && m_engine->Started(); }

    // The window's commands for the detail pages' "app:" links; null until installed.
    void SetFrameCommands(IFrameCommands *commands) { m_commands = commands; }
    IFrameCommands *FrameCommands() const { return m_commands; }

    // Keeps a page for our scheme under a fresh address and returns it.
    QUrl AddPage(const QByteArray &html);
    void RemovePage(const QUrl &url);
    // The kept page of an address; false when there is none.
    bool FindPage(const QUrl &url, QByteArray *html) const override;

    // The file our scheme serves for an address: the style sheet and help
    // folders, and pictures of the data folder; empty for anything else.
    static QString LocalFile(const QUrl &url);
    QString LocalFileFor(const QUrl &url) const override { return LocalFile(url); }

private:
    IWebEngine *m_engine = nullptr;
    IFrameCommands *m_commands = nullptr;
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_pages;
    quint64 m_nextPage = 1;
};
