// What the widget-name checks read from the tree: a source file, and the names a Designer form gives its
// widgets and actions. A file that cannot be read fails the calling test.
#pragma once

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <set>
#include <string>

#include "tests/support/FileBytes.h"

namespace test_support {

inline std::string readSourceFile(const std::string& path) {
    std::string text = readFile(path);
    if (text.empty()) ADD_FAILURE() << "cannot read " << path;
    return text;
}

inline std::set<std::string> designerNames(const std::string& path) {
    pugi::xml_document form;
    const pugi::xml_parse_result parsed = form.load_file(path.c_str());
    if (!parsed) ADD_FAILURE() << path << ": " << parsed.description();
    std::set<std::string> names;
    for (const pugi::xpath_node& node : form.select_nodes("//widget[@name] | //action[@name]"))
        names.insert(node.node().attribute("name").value());
    return names;
}

}  // namespace test_support
