/*
 * Keeps one line of standard error up to date, starting each drawing with a carriage return so
 * that it covers the last. Update holds back by the clock and sets mDrawn; Clear, which the
 * destructor calls too, erases only when that flag is set.
 */
#include "host/io/ProgressBar.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

namespace vornak {

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
constexpr int kWidth = 40;

} // namespace

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

ProgressBar::ProgressBar(bool enabled, U64 total, std::string stage)
    : mEnabled(enabled), mTotal(total), mStage(std::move(stage)), mStart(Clock::now()), mLastDraw(mStart) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Update(U64 done) {
    if (!mEnabled) return;
    const auto now = Clock::now();
    // The first drawing waits for the quiet start alone; the redraw interval counts only while a
    // bar is on the line.
    if (now - mStart < kQuietStart || (mDrawn && now - mLastDraw < kRedrawEvery)) return;
    mLastDraw = now;
    mDrawn = true;
    std::string line = "\r" + mStage;
    if (mTotal == 0) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - mStart).count();
        line += " ... " + std::to_string(seconds) + " s\033[K";
    } else {
        // Capping done at the total keeps filled within kWidth, so the padding length below cannot
        // go negative. For 30 of 80 the fraction is 0.375: 15 marks, 25 spaces and 37%.
        const double fraction =
            static_cast<double>(done > mTotal ? mTotal : done) / static_cast<double>(mTotal);
        const int filled = static_cast<int>(fraction * kWidth);
        line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] ";
        line += std::to_string(static_cast<int>(fraction * 100.0)) + "%\033[K";
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void ProgressBar::Clear() {
    if (!mDrawn) return;
    mDrawn = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

} // namespace vornak
