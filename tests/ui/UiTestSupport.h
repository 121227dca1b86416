// Helpers of the window tests: catching log lines and answering modal windows.
#pragma once

#include "app/KtFolders.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Collects every log line while it lives (it takes the log window's place).
class TLogCapture
{
public:
    TLogCapture()
    {
        SetLogLineSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(FMutex);
            FLines.push_back(line);
        });
    }
    ~TLogCapture() { SetLogLineSink(nullptr); }

    // Lines whose source field (the third) equals `source`, as their
    // remaining text.
    std::vector<std::string> TextsOf(const std::string& source) const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        std::vector<std::string> result;
        for (const std::string& line : FLines) {
            const std::vector<std::string> f = SplitString(line, '\t');
            if (f.size() >= 4 && f[2] == source) {
                std::string text = f[3];
                for (size_t i = 4; i < f.size(); ++i)
                    text += "\t" + f[i];
                result.push_back(text);
            }
        }
        return result;
    }

private:
    mutable std::mutex FMutex;
    std::vector<std::string> FLines;
};

// Answers the first modal window that opens while it lives by running
// `action` on it. The window's own modal loop delivers the timer, so the test
// does not wait on any clock.
class TModalAnswer
{
public:
    explicit TModalAnswer(std::function<void(QWidget*)> action)
        : FAction(std::move(action))
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                FTimer.stop();
                FFired = true;
                FAction(w);
            }
        });
        FTimer.start();
    }
    bool Fired() const { return FFired; }

private:
    std::function<void(QWidget*)> FAction;
    QTimer FTimer;
    bool FFired = false;
};

// Records and closes every warning box (the program's failure box) that
// opens while it lives; other modal windows are left to the test.
class TFailureBoxes
{
public:
    struct TBox {
        QString Title;
        QString Text;
        QWidget* Parent = nullptr;
    };
    TFailureBoxes()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->icon() == QMessageBox::Warning && box->isVisible()) {
                FBoxes.push_back({ box->windowTitle(), box->text(), box->parentWidget() });
                box->accept();
            }
        });
        FTimer.start();
    }
    const std::vector<TBox>& Boxes() const { return FBoxes; }
    QStringList Texts() const
    {
        QStringList texts;
        for (const TBox& b : FBoxes)
            texts << b.Text;
        return texts;
    }
    void Clear() { FBoxes.clear(); }

private:
    std::vector<TBox> FBoxes;
    QTimer FTimer;
};

#ifdef KT_LANG_BUILD_DIR
// Puts the Russian catalogue this build made where the program looks for it.
inline void InstallRussianCatalogue()
{
    std::filesystem::create_directories(LangFolder());
    std::filesystem::copy_file(std::string(KT_LANG_BUILD_DIR) + "/ru.qm", LangFolder() + "ru.qm");
}
#endif
