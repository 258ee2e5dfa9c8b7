// Reading the PDFs the reports write, with poppler's pdftotext and pdfinfo.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

inline std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline bool havePdfTools() {
    return std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") == 0;
}

// The tools come with scripts/install-deps.sh; without them a test fails rather than passing unseen.
#define REQUIRE_PDF_TOOLS() \
    if (!havePdfTools())    \
    GTEST_FAIL() << "pdftotext/pdfinfo missing: run scripts/install-deps.sh (poppler-utils)"

inline int pdfPages(const std::string& path) {
    std::istringstream info(runCommand("pdfinfo '" + path + "' 2>/dev/null"));
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Pages:", 0) == 0) return std::atoi(line.c_str() + 6);
    return -1;
}

// The text of one page (1-based), laid out as printed, UTF-8.
inline std::string pdfText(const std::string& path, int page) {
    const std::string p = std::to_string(page);
    return runCommand("pdftotext -layout -f " + p + " -l " + p + " '" + path + "' - 2>/dev/null");
}

// The lines of a page's text with their runs of blanks squeezed to one and trimmed.
inline std::vector<std::string> pdfLines(const std::string& path, int page) {
    std::vector<std::string> lines;
    std::istringstream text(pdfText(path, page));
    for (std::string line; std::getline(text, line);) {
        std::string squeezed;
        for (char c : line) {
            if (c == '\f') continue;
            if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
            squeezed += c;
        }
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        if (!squeezed.empty()) lines.push_back(squeezed);
    }
    return lines;
}
