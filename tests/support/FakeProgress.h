// A progress that records what a long operation showed and answers its
// questions from a script. OnEvents runs at each ProcessEvents, where a test
// changes the drive or presses Cancel in the middle of the operation.
#pragma once

#include "app/Progress.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class TFakeProgress : public TProgress
{
public:
    std::vector<std::string> Texts;
    std::vector<double> Positions;
    std::vector<std::string> Questions; // caption + "|" + text
    std::deque<TRetryAnswer> Answers; // empty: Abort
    std::function<void(TFakeProgress&)> OnEvents;
    std::function<void(TFakeProgress&, TRetryAnswer)> OnAnswer;
    bool Cancel = false;
    int Events = 0;

    void SetText(const std::string& text) override { Texts.push_back(text); }
    void SetPosition(double percent) override { Positions.push_back(percent); }
    bool Cancelled() const override { return Cancel; }
    void ProcessEvents() override
    {
        ++Events;
        if (OnEvents)
            OnEvents(*this);
    }
    bool Ask(const std::string& question) override
    {
        Questions.push_back(question);
        return false;
    }
    TRetryAnswer AskAbortRetryIgnore(const std::string& caption, const std::string& text) override
    {
        Questions.push_back(caption + "|" + text);
        TRetryAnswer a = TRetryAnswer::Abort;
        if (!Answers.empty()) {
            a = Answers.front();
            Answers.pop_front();
        }
        if (OnAnswer)
            OnAnswer(*this, a);
        return a;
    }
    size_t CountText(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& t : Texts)
            n += t.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};
