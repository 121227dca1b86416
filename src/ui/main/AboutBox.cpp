/*
 * Shows the program's name, version and web address on a single tab above a close button. The
 * constructor builds the widgets without captions and ends in retranslateUi, which changeEvent
 * calls again when the language changes. The address is read from the settings twice: once for the
 * link's text and again when the link is followed.
 */
#include "ui/main/AboutBox.h"

#include "app/Settings.h"
#include "ui/app/MessageBoxes.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace
{
const char* const DefaultWebAddress = "https://korvatune.example/";
}

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    PageControl1 = new QTabWidget(this);
    TabVersion = new QWidget(PageControl1);
    PageControl1->addTab(TabVersion, QString());

    ProductName = new QLabel(QStringLiteral("Korvatune"), TabVersion);
    QFont big = ProductName->font();
    // A 9-point default font gives 9 * 2 + 4 = 22 points.
    big.setPointSize(big.pointSize() * 2 + 4);
    big.setBold(true);
    ProductName->setFont(big);
    ProductName->setAlignment(Qt::AlignCenter);
    VersionLabel = new QLabel(QString::fromUtf8(GetVersionText().c_str()), TabVersion);
    VersionLabel->setAlignment(Qt::AlignCenter);
    const QString address = QString::fromUtf8(WebAddress().c_str());
    // The label renders HTML, so the address is escaped: an & or a quote from the settings would
    // otherwise break the markup.
    WebLink = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()), TabVersion);
    WebLink->setAlignment(Qt::AlignCenter);
    WebLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label does not open links by itself. OpenWebPage reads the address anew and ignores the
    // one the signal carries.
    connect(WebLink, &QLabel::linkActivated, this, [this](const QString&) { OpenWebPage(); });

    auto* page = new QVBoxLayout(TabVersion);
    page->addStretch();
    page->addWidget(ProductName);
    page->addWidget(VersionLabel);
    page->addSpacing(12);
    page->addWidget(WebLink);
    page->addStretch();

    CloseButton = new QPushButton(this);
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    resize(420, 300);
    PageControl1->setCurrentWidget(TabVersion);
    // Must come after the tab and the button exist, as it writes to both.
    retranslateUi();
}

std::string TAboutForm::WebAddress()
{
    return ReadIniString("CONFIG", "WEBPAGE", DefaultWebAddress);
}

void TAboutForm::OpenWebPage()
{
    const QString address = QString::fromUtf8(WebAddress().c_str());
    if (!QDesktopServices::openUrl(QUrl(address)))
        ShowFailure(this, "TAboutForm.OpenWebPage", windowTitle(), tr("Unable to open web page ") + address);
}

void TAboutForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TAboutForm::retranslateUi()
{
    setWindowTitle(QStringLiteral("Korvatune"));
    PageControl1->setTabText(0, tr("Version"));
    CloseButton->setText(tr("Close"));
}
