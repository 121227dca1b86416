// What a long operation on the user-interface thread (bus scan, dumps,
// parameter transfers) needs from whoever shows its progress: a text, a
// position, a cancel flag, a chance for the interface to breathe and a
// yes/no question. The windowed program shows TProgressForm; tests and the
// command line bring their own.
#pragma once

#include <string>

// The answers of a failed step that can be tried again.
enum class TRetryAnswer { Abort, Retry, Ignore };

class TProgress
{
public:
    virtual ~TProgress() = default;

    // The operation's text (the window's label); a carriage return (or a
    // line end) starts its second line.
    virtual void SetText(const std::string& text) = 0;
    // Percent 0..100 shows a bar; anything outside shows an indeterminate one.
    virtual void SetPosition(double percent) = 0;
    // True once the user asked to stop; the operation polls it between steps.
    virtual bool Cancelled() const = 0;
    // Lets pending interface events run (repaints, the Cancel button).
    virtual void ProcessEvents() = 0;
    // A question the user answers with yes (true) or no (false).
    virtual bool Ask(const std::string& question) = 0;
    // A failed step (a write a drive refused): stop, try again or go on.
    // Whoever cannot ask stops.
    virtual TRetryAnswer AskAbortRetryIgnore(const std::string& caption, const std::string& text)
    {
        (void)caption;
        (void)text;
        return TRetryAnswer::Abort;
    }
};
