/*
 * Builds the About box: a title, one label with the product version and build read from the
 * running executable's version information, and an OK button that accepts the dialog.
 */
#include "CAboutDlg.h"

#include "DialogCommon.h"

#include "app/AppCore.h"
#include "app/XVersionInfo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("About Korvant"));
    // Called after the title is set, since the minimum width is measured from that title.
    DialogCommon::FitTitle(this);
    auto *layout = new QVBoxLayout(this);
    XVersionInfo info;
    info.Open(theApp().GetModuleFilePath());
    auto *version = new QLabel(QStringLiteral("%1  %2").arg(QStringLiteral("Version: ") + info.GetProductVersion(),
                                                            QStringLiteral("Build: ") + info.GetProductBuild()),
                               this);
    version->setObjectName(QStringLiteral("version"));
    layout->addWidget(version);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
