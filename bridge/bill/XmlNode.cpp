/*
 * Searches a pugixml tree depth first by following the nodes' own links: down to the first child,
 * else across to the next sibling, else up through the parents until one has a sibling.
 */
#include "bridge/bill/XmlNode.h"

#include <cstring>

namespace zelvo::bill {

namespace {

// The length is compared first, so memcmp never reads beyond the shorter name.
bool sameName(const char* candidate, std::size_t length, const std::string& name) {
    return length == name.size() && std::memcmp(candidate, name.data(), length) == 0;
}

// A node "a:b" matches both "a:b" and "b"; "a:b:c" matches "b:c" but not "c".
bool matches(const pugi::xml_node& node, const std::string& name) {
    const char* full = node.name();
    if (sameName(full, std::strlen(full), name)) return true;
    const char* colon = std::strchr(full, ':');
    if (!colon) return false;
    const char* local = colon + 1;
    return sameName(local, std::strlen(local), name);
}

}  // namespace

pugi::xml_node findXmlNode(const std::string& name, const pugi::xml_node& node) {
    if (!node) return {};
    pugi::xml_node current = node;
    for (;;) {
        if (matches(current, name)) return current;
        if (pugi::xml_node child = current.first_child()) {
            current = child;
            continue;
        }
        // Climb until a sibling follows, never past the start node.
        for (;;) {
            // Tested before the sibling step, or the walk would leave the subtree through the
            // start node's own siblings.
            if (current == node) return {};
            if (pugi::xml_node sibling = current.next_sibling()) {
                current = sibling;
                break;
            }
            current = current.parent();
        }
    }
}

}  // namespace zelvo::bill
