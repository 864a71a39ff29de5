// Texts that services hand to the window in English (live log, progress and
// panel texts, message boxes) shown in the interface language: the whole
// text when the translation knows it, otherwise line by line; what is not
// known (server messages, file names) stays as it is. "\r\n" becomes "\n".
#pragma once

#include <QString>
#include <string_view>

namespace app::ui {

QString OperatorText(std::string_view text);
// The progress panel's text: several progress texts joined by blanks, each
// of which may hold blanks itself ("Building archive... Writing... 45 %").
// The longest run of words that has a translation is taken first.
QString OperatorProgressText(std::string_view joined);
// A live-log time ("17 Dec, 08:28:11") with the month's name in the
// interface language.
QString OperatorLogTime(std::string_view time);

}  // namespace app::ui
