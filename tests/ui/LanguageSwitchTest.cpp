// Switching the language in the settings while the main window, a device
// window with a parameter file page and the settings dialog are open leaves
// no text of the old language in any of them: every label, button, group
// title, tab, menu item, column header, tree and list item and status text
// is compared with the Russian catalogue's sources and translations.
#include "DeviceFormSupport.h"
#include "UiTestSupport.h"

#include "FakeDrive.h"
#include "support/TempDir.h"

#include "app/Settings.h"
#include "comm/KtModbus.h"
#include "files/DevRec.h"
#include "model/KtDeviceFactory.h"
#include "model/KtParam.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"
#include "ui/app/SettingsDlg.h"
#include "ui/app/Translation.h"
#include "ui/device/DeviceFrm.h"
#include "ui/files/ParamFileFrm.h"
#include "ui/main/MainUnit.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{

QString Plain(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

// Source -> translation of every message the catalogue translates to
// another text.
std::map<QString, QString> CatalogueTexts()
{
    std::map<QString, QString> texts;
    QFile file(QStringLiteral(KT_TRANSLATION_SOURCES "/ru.ts"));
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = Plain(xml.readElementText());
        } else if (xml.name() == QLatin1String("translation")) {
            const QString translation = Plain(xml.readElementText(QXmlStreamReader::IncludeChildElements));
            if (!source.isEmpty() && !translation.isEmpty() && translation != source)
                texts[source] = translation;
        }
    }
    return texts;
}

struct TShownText {
    QString Where;
    QString Text;
};

void AddTree(const QString& where, QTreeWidgetItem* item, std::vector<TShownText>& out)
{
    for (int c = 0; c < item->columnCount(); ++c)
        out.push_back({ where, item->text(c) });
    for (int i = 0; i < item->childCount(); ++i)
        AddTree(where, item->child(i), out);
}

// Every text a window shows or would show on another page.
std::vector<TShownText> ShownTexts(QWidget* window)
{
    std::vector<TShownText> out;
    out.push_back({ QStringLiteral("title"), window->windowTitle() });
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        // Another window of its own (a dialog over this one) is checked by itself.
        if (w != window && w->isWindow())
            continue;
        const QString where
            = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (auto* label = qobject_cast<QLabel*>(w))
            out.push_back({ where, label->text() });
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            out.push_back({ where, button->text() });
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            out.push_back({ where, group->title() });
        else if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                out.push_back({ where, tabs->tabText(i) });
        else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            if (header->model())
                for (int i = 0; i < header->count(); ++i)
                    out.push_back(
                        { where, header->model()->headerData(i, header->orientation()).toString() });
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                AddTree(where, tree->topLevelItem(i), out);
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                out.push_back({ where, list->item(i)->text() });
        } else if (auto* status = qobject_cast<QStatusBar*>(w))
            out.push_back({ where, status->currentMessage() });
        else if (auto* menu = qobject_cast<QMenu*>(w))
            out.push_back({ where, menu->title() });
    }
    for (QAction* a : window->findChildren<QAction*>())
        out.push_back({ QStringLiteral("action ") + a->objectName(), a->text() });
    return out;
}

class OpenWindowsLanguageTest : public ::testing::Test
{
protected:
    OpenWindowsLanguageTest()
        : Drive(1)
        , Master(Drive.Factory())
    {
    }
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const TTempDir& dir = FFolder.Dir();
        fs::copy(std::string(KT_RUNTIME_DIR) + "/data", dir.File("data"), fs::copy_options::recursive);
        InstallRussianCatalogue();
        dir.Write("korvatune.ini", "[CONFIG]\r\nLANGUAGE=en\r\n");
        LoadDevicesDatabase();
        LoadConfig();
        SwitchLanguage("en");
        Master.SetComParam("COM1,115200,N,1");
        Texts = CatalogueTexts();
        ASSERT_GT(Texts.size(), 100u);
    }
    void TearDown() override
    {
        SwitchLanguage("en");
        Language = "en";
        DeviceSections().Clear();
    }

    // Texts of `window` that belong to the other language: an English
    // source the catalogue translates after a switch to Russian, one of
    // its translations after the switch back.
    QStringList Leftovers(QWidget* window, bool russian) const
    {
        std::map<QString, QString> old;
        for (const auto& [source, translation] : Texts)
            old[russian ? source : translation] = russian ? translation : source;
        QStringList found;
        for (const TShownText& t : ShownTexts(window)) {
            const auto it = old.find(Plain(t.Text));
            if (it != old.end())
                found << t.Where + QStringLiteral(": \"") + t.Text + QStringLiteral("\"");
        }
        return found;
    }

    TAppFolderScope FFolder;
    TFakeDrive Drive;
    TKtModbus Master;
    std::map<QString, QString> Texts;
};

TEST_F(OpenWindowsLanguageTest, OpenWindowsAndTheSettingsDialogKeepNothingOfTheOldLanguage)
{
    // The main window's own line does not open: its status says so.
    TFakeLine dead;
    dead.SetConnectError(2);
    TMainForm main(nullptr, dead.Factory());
    const TKtDevice* type = DeviceSections().FindDevice("KVD-400");
    ASSERT_NE(type, nullptr);
    ASSERT_FALSE(type->TitleRus.empty());
    auto rec = std::make_unique<TDevRec>();
    rec->DeviceType = "KVD-400";
    rec->Param = "1";
    rec->Title = type->GetTitle();
    main.Devices.Add(std::move(rec));
    auto own = std::make_unique<TDevRec>();
    own->DeviceType = "KVD-400";
    own->Param = "2";
    own->Title = "Pump 2";
    main.Devices.Add(std::move(own));
    main.RefreshList();
    main.show();

    auto form = OpenDeviceWindow(Master, "KVD-400");
    form->AViewParamFile->trigger();
    QCoreApplication::processEvents();
    ASSERT_NE(qobject_cast<TParamFileFrame*>(form->ActiveParamFile()), nullptr);

    // The dialog the user switches in stays open over the main window.
    TSettingsDialog settings(&main, [] { return std::vector<std::string>(); });
    settings.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Leftovers(&main, false).isEmpty());

    for (const bool russian : { true, false }) {
        (russian ? settings.RussianRadio : settings.EnglishRadio)->setChecked(true);
        ASSERT_TRUE(settings.ButtonOkClick());
        QCoreApplication::processEvents();
        for (QWidget* w : { static_cast<QWidget*>(&main), static_cast<QWidget*>(form.get()),
                 static_cast<QWidget*>(&settings) }) {
            const QStringList left = Leftovers(w, russian);
            EXPECT_TRUE(left.isEmpty())
                << ToStd(w->objectName()) << (russian ? " in Russian" : " in English") << ":\n"
                << ToStd(left.join(QLatin1Char('\n')));
        }
        // Samples that must have turned over, so that an empty catalogue
        // cannot pass the test.
        EXPECT_EQ(settings.ButtonCancel->text(), russian ? "Отмена" : "Cancel");
        EXPECT_TRUE(main.StatusBar1->currentMessage().startsWith(russian ? "Порт закрыт" : "Port closed"))
            << ToStd(main.StatusBar1->currentMessage());
        EXPECT_EQ(main.ListView1->item(0)->text(), Utf8(type->GetTitle() + " [1]"));
        EXPECT_EQ(main.ListView1->item(1)->text(), "Pump 2 [2]"); // the user's own title stays
        EXPECT_EQ(main.ListView1->item(2)->text(), russian ? "Поиск" : "Search");
    }
}

TEST_F(OpenWindowsLanguageTest, StandardButtonsOfMessageBoxesSayWhatTheProgramsOwnButtonsSay)
{
    // Whether or not Qt's own catalogue is installed, an OK beside "Отмена"
    // reads as the program's OK buttons do.
    SwitchLanguage("ru");
    TSettingsDialog settings(nullptr, [] { return std::vector<std::string>(); });
    QStringList shown;
    TModalAnswer answer([&shown](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            shown << Plain(b->text());
        box->reject();
    });
    AskUser(nullptr, QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
        QMessageBox::Ok | QMessageBox::Cancel);
    ASSERT_TRUE(answer.Fired());
    shown.sort();
    EXPECT_EQ(shown, QStringList({ settings.ButtonOk->text(), settings.ButtonCancel->text() }));
}

} // namespace
