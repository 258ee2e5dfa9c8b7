// The by-name switches of a form's view as plain state, for the fakes of the point of sale's views: which
// widgets are disabled, hidden and checked. Two spellings, as the tests read them: sets of the names
// switched away from the default, or maps of every value set.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

template <class View>
class SwitchSets : public View {
  public:
    void setEnabled(std::string_view name, bool on) override { put(disabled, name, !on); }
    bool enabled(std::string_view name) const override { return !disabled.count(std::string(name)); }
    void setVisible(std::string_view name, bool on) override { put(hidden, name, !on); }
    bool visible(std::string_view name) const override { return !hidden.count(std::string(name)); }
    void setChecked(std::string_view name, bool on) override { put(ticked, name, on); }
    bool checked(std::string_view name) const override { return ticked.count(std::string(name)) != 0; }

    std::set<std::string> disabled, hidden, ticked;

  private:
    static void put(std::set<std::string>& names, std::string_view name, bool in) {
        if (in)
            names.insert(std::string(name));
        else
            names.erase(std::string(name));
    }
};

template <class View>
class SwitchMaps : public View {
  public:
    void setEnabled(std::string_view name, bool on) override { enabling[std::string(name)] = on; }
    bool enabled(std::string_view name) const override { return value(enabling, name, true); }
    void setVisible(std::string_view name, bool on) override { visibility[std::string(name)] = on; }
    bool visible(std::string_view name) const override { return value(visibility, name, true); }
    void setChecked(std::string_view name, bool on) override { checks[std::string(name)] = on; }
    bool checked(std::string_view name) const override { return value(checks, name, false); }

    std::map<std::string, bool> enabling, visibility, checks;

  private:
    static bool value(const std::map<std::string, bool>& values, std::string_view name, bool unset) {
        const auto it = values.find(std::string(name));
        return it == values.end() ? unset : it->second;
    }
};
