// SPDX-License-Identifier: Apache-2.0
#include "pages/profile_chooser.h"

#include <algorithm>

#include "config/profile_name.h"
#include "platform/text_codec.h"

namespace qv::pages {

void ProfileChooser::fill(std::vector<std::string> names) {
    entries_ = std::move(names);
    std::stable_sort(entries_.begin(), entries_.end(), config::profileNameLess);
    selection_ = -1;
}

void ProfileChooser::select(int index) {
    selection_ = index >= 0 && index < static_cast<int>(entries_.size()) ? index : -1;
}

std::string ProfileChooser::selectedText() const {
    return selection_ < 0 ? std::string() : entries_[selection_];
}

int ProfileChooser::find(const std::string& name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (platform::equalsIgnoreAsciiCase(entries_[i], name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ProfileChooser::add(const std::string& name) {
    const auto at =
        std::upper_bound(entries_.begin(), entries_.end(), name, config::profileNameLess);
    const int index = static_cast<int>(at - entries_.begin());
    entries_.insert(at, name);
    // An insert at or before the selected entry moves it down one place: with selection 2 and an
    // insert at 1, it becomes 3. With nothing selected, -1 stays.
    if (selection_ >= index) {
        ++selection_;
    }
    return index;
}

void ProfileChooser::remove(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) {
        return;
    }
    entries_.erase(entries_.begin() + index);
    selection_ = -1;
}

}  // namespace qv::pages
