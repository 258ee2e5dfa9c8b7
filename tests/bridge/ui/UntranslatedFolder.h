// Points the program folder at `dir` and runs a language without texts, so every caption and message
// keeps its built-in default.
#pragma once

#include <QTemporaryDir>
#include <cstdlib>

#include "bridge/core/Languages.h"
#include "platform/ProgramFolder.h"
#include "tests/support/FileBytes.h"

namespace test_support {

inline void useUntranslatedFolder(const QTemporaryDir& dir) {
    setenv(platform::kProgramDirVariable, dir.path().toUtf8().constData(), 1);
    writeFile(dir.filePath("NONE.lang").toStdString(), "[OTHER]\r\n");
    zelvo::core::Lang::setLanguage("NONE");
}

}  // namespace test_support
