// SPDX-License-Identifier: Apache-2.0
#pragma once
// The line page: its HTML, script and style, served as they stand. The
// script fills the page from the JSON answers with text nodes only.
namespace qv::web {

extern const char* const kPageHtml;
extern const char* const kPageScript;
extern const char* const kPageStyle;

}  // namespace qv::web
