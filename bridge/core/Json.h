// Writer of compact JSON text from an in-memory tree of values (the bridge's query answers).
#pragma once

#include <ctime>
#include <locale>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zelvo::core::Json {

class Node {
  public:
    // Appends the node's JSON text; containers write their children through Json::operator<<.
    virtual std::ostream& write(std::ostream& os) const = 0;
    virtual ~Node() = default;
};

// Forces the full stop as decimal point (and no grouping) on the stream, then writes the node.
std::ostream& operator<<(std::ostream& os, const Node& node);

// The node as one line of JSON text.
std::string toString(const Node& node);

namespace details {

template <typename CharT, CharT DecimalPoint>
class punct_facet : public std::numpunct<CharT> {
  protected:
    CharT do_decimal_point() const override { return DecimalPoint; }
};

}  // namespace details

// One immutable value. Instantiated for double, float, unsigned int, short, char, std::string and std::tm.
template <typename T>
class Value : public Node {
  public:
    explicit Value(const T& v) : value(v) {}
    std::ostream& write(std::ostream& os) const override;
    ~Value() override = default;

    const T value;
};

template <>
std::ostream& Value<double>::write(std::ostream& os) const;
template <>
std::ostream& Value<float>::write(std::ostream& os) const;
template <>
std::ostream& Value<unsigned int>::write(std::ostream& os) const;
template <>
std::ostream& Value<short>::write(std::ostream& os) const;
template <>
std::ostream& Value<char>::write(std::ostream& os) const;
template <>
std::ostream& Value<std::string>::write(std::ostream& os) const;
template <>
std::ostream& Value<std::tm>::write(std::ostream& os) const;

class Object;

namespace details {

std::shared_ptr<Node> makeNode(double value);
std::shared_ptr<Node> makeNode(float value);
std::shared_ptr<Node> makeNode(unsigned int value);
std::shared_ptr<Node> makeNode(short value);
std::shared_ptr<Node> makeNode(char value);
std::shared_ptr<Node> makeNode(const std::string& value);
std::shared_ptr<Node> makeNode(const char* value);
std::shared_ptr<Node> makeNode(const std::tm& value);
std::shared_ptr<Node> makeNode(const Object& value);
std::shared_ptr<Node> makeNode(const std::vector<Object>& value);

}  // namespace details

// Members ordered by name (byte-wise); one member per name.
class Object : public Node {
  public:
    // Stores a copy of the value under the name, replacing an earlier member of that name.
    template <typename V>
    Object& add(const std::string& name, const V& value) {
        auto node = details::makeNode(value);  // built first, so a failure leaves no name without a node
        members.insert_or_assign(name, std::move(node));
        return *this;
    }

    std::ostream& write(std::ostream& os) const override;
    ~Object() override = default;

    std::map<std::string, std::shared_ptr<Node>> members;
};

template <typename T>
class Array : public Node {
  public:
    explicit Array(const std::vector<T>& e) : elements(e) {}

    std::ostream& write(std::ostream& os) const override {
        os << '[';
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (i != 0) os << ',';
            os << elements[i];
        }
        return os << ']';
    }
    ~Array() override = default;

    const std::vector<T> elements;
};

}  // namespace zelvo::core::Json
