// SPDX-License-Identifier: Apache-2.0
#pragma once
// The profile chooser of both configure pages: a sorted drop-down list of
// the profile names of one folder with at most one selected entry.
#include <string>
#include <vector>

namespace qv::pages {

class ProfileChooser {
  public:
    // Replaces the entries (kept sorted without regard to case); nothing
    // selected afterwards.
    void fill(std::vector<std::string> names);
    const std::vector<std::string>& entries() const { return entries_; }
    int selection() const { return selection_; }
    // -1, or an index that names an entry; anything else selects nothing.
    void select(int index);
    // The selected entry's text, "" with nothing selected.
    std::string selectedText() const;
    // Index of the entry equal to name without regard to case, or -1.
    int find(const std::string& name) const;
    // Adds in sorted place and returns its index; the selection stays on
    // the same entry.
    int add(const std::string& name);
    // Removes an entry; the selection is cleared.
    void remove(int index);

  private:
    std::vector<std::string> entries_;
    int selection_ = -1;
};

}  // namespace qv::pages
