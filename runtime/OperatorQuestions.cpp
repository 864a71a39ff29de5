/*
 * Two answerers of operator questions that never show a dialog. THeadlessQuestions answers each
 * question with the caller's headless default and reports the question and that answer as one
 * live-log line through TOperatorMessages, translating the question text first when a translator
 * is set. TScriptedQuestions replays a queue of prepared answers from the front: yes/no and
 * OK/cancel questions take a bool answer, file and folder questions take a path answer; when the
 * front is missing or of the other kind, the default is returned, the queue stays as it was, and a
 * mismatch is counted. Every question it gets is recorded for tests to inspect, and one mutex
 * guards all of its state.
 */
#include "runtime/OperatorQuestions.h"

#include "runtime/OperatorMessages.h"

namespace runtime {

namespace {

// Example: a path /tmp/a is reported in double quotes as "/tmp/a"; no path is reported as Cancel.
std::string PathAnswer(const std::optional<std::string>& path) {
  return path ? "\"" + *path + "\"" : std::string("Cancel");
}

}  // namespace

// The kind's name as it appears in the headless report line.
std::string_view QuestionKindName(TQuestionKind kind) {
  switch (kind) {
    case TQuestionKind::kError: return "error";
    case TQuestionKind::kWarning: return "warning";
    case TQuestionKind::kInformation: return "information";
    case TQuestionKind::kYesNo: return "yes/no";
    case TQuestionKind::kOkCancel: return "OK/cancel";
    case TQuestionKind::kOpenFile: return "open file";
    case TQuestionKind::kSaveFile: return "save file";
    case TQuestionKind::kChooseFolder: return "choose folder";
  }
  // The switch returns for each of the eight listed kinds, so only a value outside them gets here.
  return "question";
}

// --- headless ---

THeadlessQuestions::THeadlessQuestions(TOperatorMessages& messages,
                                       std::function<std::string(std::string_view)> translate)
    : messages_(messages), translate_(std::move(translate)) {}

// Example: YesNo("Delete?", true) without a translator logs "Question (yes/no): Delete? -
// answered: Yes". Only the question text is translated, never the answer.
void THeadlessQuestions::Report(TQuestionKind kind, std::string_view text,
                                std::string_view answer) {
  std::string line = "Question (";
  line += QuestionKindName(kind);
  line += "): ";
  line += translate_ ? translate_(text) : std::string(text);
  line += " - answered: ";
  line += answer;
  messages_.LiveLog(line);
}

// Messages have nothing to choose, so they are reported as answered with OK.
void THeadlessQuestions::Error(std::string_view text) {
  Report(TQuestionKind::kError, text, "OK");
}

void THeadlessQuestions::Warning(std::string_view text) {
  Report(TQuestionKind::kWarning, text, "OK");
}

void THeadlessQuestions::Information(std::string_view text) {
  Report(TQuestionKind::kInformation, text, "OK");
}

// The default is returned unchanged and logged as Yes or No.
bool THeadlessQuestions::YesNo(std::string_view text, bool headlessDefault) {
  Report(TQuestionKind::kYesNo, text, headlessDefault ? "Yes" : "No");
  return headlessDefault;
}

bool THeadlessQuestions::OkCancel(std::string_view text, bool headlessDefault) {
  Report(TQuestionKind::kOkCancel, text, headlessDefault ? "OK" : "Cancel");
  return headlessDefault;
}

std::optional<std::string> THeadlessQuestions::OpenFile(
    const TFileQuestion& question, std::optional<std::string> headlessDefault) {
  // File questions report only the title, not the rest of the question.
  Report(TQuestionKind::kOpenFile, question.title, PathAnswer(headlessDefault));
  return headlessDefault;
}

std::optional<std::string> THeadlessQuestions::SaveFile(
    const TFileQuestion& question, std::optional<std::string> headlessDefault) {
  Report(TQuestionKind::kSaveFile, question.title, PathAnswer(headlessDefault));
  return headlessDefault;
}

std::optional<std::string> THeadlessQuestions::ChooseFolder(
    const TFileQuestion& question, std::optional<std::string> headlessDefault) {
  Report(TQuestionKind::kChooseFolder, question.title, PathAnswer(headlessDefault));
  return headlessDefault;
}

// --- scripted ---

TScriptedQuestions::TScriptedQuestions(std::vector<TAnswer> script)
    : script_(script.begin(), script.end()) {}

// Answers are taken from the front, so a pushed answer comes after all those already queued.
void TScriptedQuestions::Push(TAnswer answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(answer));
}

// A copy, so the caller can read it without holding the lock.
std::vector<TScriptedQuestions::TAsked> TScriptedQuestions::Asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

int TScriptedQuestions::Mismatches() const {
  std::lock_guard lock(mutex_);
  return mismatches_;
}

std::size_t TScriptedQuestions::AnswersLeft() const {
  std::lock_guard lock(mutex_);
  return script_.size();
}

// Messages are recorded but neither take a scripted answer nor count as mismatches.
void TScriptedQuestions::Error(std::string_view text) {
  std::lock_guard lock(mutex_);
  asked_.push_back({TQuestionKind::kError, std::string(text), {}});
}

void TScriptedQuestions::Warning(std::string_view text) {
  std::lock_guard lock(mutex_);
  asked_.push_back({TQuestionKind::kWarning, std::string(text), {}});
}

void TScriptedQuestions::Information(std::string_view text) {
  std::lock_guard lock(mutex_);
  asked_.push_back({TQuestionKind::kInformation, std::string(text), {}});
}

bool TScriptedQuestions::AskBool(TQuestionKind kind, std::string_view text,
                                 bool headlessDefault) {
  std::lock_guard lock(mutex_);
  asked_.push_back({kind, std::string(text), {}});
  // A path answer at the front is left in place, so every later bool question also mismatches
  // until a path question takes it.
  if (!script_.empty() && std::holds_alternative<bool>(script_.front())) {
    const bool answer = std::get<bool>(script_.front());
    script_.pop_front();
    return answer;
  }
  // Counted so a test can detect a script that did not match the questions asked.
  ++mismatches_;
  return headlessDefault;
}

std::optional<std::string> TScriptedQuestions::AskPath(
    TQuestionKind kind, const TFileQuestion& question,
    std::optional<std::string> headlessDefault) {
  std::lock_guard lock(mutex_);
  // The whole question is copied into the record, so tests can check its fields as well as the
  // title.
  asked_.push_back({kind, question.title, question});
  using TPath = std::optional<std::string>;
  if (!script_.empty() && std::holds_alternative<TPath>(script_.front())) {
    // The answer is moved out of the front entry before that entry is removed.
    TPath answer = std::get<TPath>(std::move(script_.front()));
    script_.pop_front();
    return answer;
  }
  ++mismatches_;
  return headlessDefault;
}

// YesNo and OkCancel take answers from the same bool queue, so one script entry serves either
// kind.
bool TScriptedQuestions::YesNo(std::string_view text, bool headlessDefault) {
  return AskBool(TQuestionKind::kYesNo, text, headlessDefault);
}

bool TScriptedQuestions::OkCancel(std::string_view text, bool headlessDefault) {
  return AskBool(TQuestionKind::kOkCancel, text, headlessDefault);
}

std::optional<std::string> TScriptedQuestions::OpenFile(
    const TFileQuestion& question, std::optional<std::string> headlessDefault) {
  return AskPath(TQuestionKind::kOpenFile, question, std::move(headlessDefault));
}

std::optional<std::string> TScriptedQuestions::SaveFile(
    const TFileQuestion& question, std::optional<std::string> headlessDefault) {
  return AskPath(TQuestionKind::kSaveFile, question, std::move(headlessDefault));
}

std::optional<std::string> TScriptedQuestions::ChooseFolder(
    const TFileQuestion& question, std::optional<std::string> headlessDefault) {
  return AskPath(TQuestionKind::kChooseFolder, question, std::move(headlessDefault));
}

}  // namespace runtime
