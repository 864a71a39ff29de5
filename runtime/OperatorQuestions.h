// The modal questions of interactive operations: message boxes and file
// dialogs. Services ask through this interface; the window program answers
// with dialogs, the headless program with a default each call site documents,
// tests with scripted answers. Texts are passed through exactly as given.
#pragma once

#include <functional>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace runtime {

class TOperatorMessages;

enum class TQuestionKind {
  kError,
  kWarning,
  kInformation,
  kYesNo,
  kOkCancel,
  kOpenFile,
  kSaveFile,
  kChooseFolder,
};

std::string_view QuestionKindName(TQuestionKind kind);  // "error", "yes/no", ...

// A file or folder dialog. filter is in the form "Archives (*.dtz)|*.dtz|All
// files (*.*)|*.*"; empty fields mean the dialog's own default.
struct TFileQuestion {
  std::string title;
  std::string filter;
  std::string initialFolder;
  std::string fileName;          // suggested name (save) or preselected one
  std::string defaultExtension;  // without the dot, added to a bare name
};

// Called on the main thread (questions are modal). Every question that
// expects an answer takes the answer the headless program gives
// (headlessDefault); window and scripted answers ignore it.
class IOperatorQuestions {
 public:
  virtual ~IOperatorQuestions() = default;
  // Message boxes with one OK button.
  virtual void Error(std::string_view text) = 0;
  virtual void Warning(std::string_view text) = 0;
  virtual void Information(std::string_view text) = 0;
  // True for Yes / OK.
  virtual bool YesNo(std::string_view text, bool headlessDefault) = 0;
  virtual bool OkCancel(std::string_view text, bool headlessDefault) = 0;
  // The chosen path; empty when cancelled.
  virtual std::optional<std::string> OpenFile(const TFileQuestion& question,
                                              std::optional<std::string> headlessDefault) = 0;
  virtual std::optional<std::string> SaveFile(const TFileQuestion& question,
                                              std::optional<std::string> headlessDefault) = 0;
  virtual std::optional<std::string> ChooseFolder(const TFileQuestion& question,
                                                  std::optional<std::string> headlessDefault) = 0;
};

// Answers with the caller's default and writes each question and its answer
// to the live log, e.g. "Question (yes/no): Delete the preset? - answered: No".
// Thread-safe.
class THeadlessQuestions final : public IOperatorQuestions {
 public:
  // translate gives each question's text in the interface language (none:
  // as it is).
  explicit THeadlessQuestions(TOperatorMessages& messages,
                              std::function<std::string(std::string_view)> translate = {});
  void Error(std::string_view text) override;
  void Warning(std::string_view text) override;
  void Information(std::string_view text) override;
  bool YesNo(std::string_view text, bool headlessDefault) override;
  bool OkCancel(std::string_view text, bool headlessDefault) override;
  std::optional<std::string> OpenFile(const TFileQuestion& question,
                                      std::optional<std::string> headlessDefault) override;
  std::optional<std::string> SaveFile(const TFileQuestion& question,
                                      std::optional<std::string> headlessDefault) override;
  std::optional<std::string> ChooseFolder(const TFileQuestion& question,
                                          std::optional<std::string> headlessDefault) override;

 private:
  void Report(TQuestionKind kind, std::string_view text, std::string_view answer);
  TOperatorMessages& messages_;
  std::function<std::string(std::string_view)> translate_;
};

// For tests: records every question and answers from a script, in order.
// A bool answers yes/no and OK/cancel, a path (or nullopt = cancel) the file
// and folder questions. With the script used up, or an answer of the wrong
// type, the question takes the caller's headless default and Mismatches()
// counts it. Thread-safe.
class TScriptedQuestions final : public IOperatorQuestions {
 public:
  using TAnswer = std::variant<bool, std::optional<std::string>>;
  struct TAsked {
    TQuestionKind kind;
    std::string text;  // message text, or the dialog's title
    TFileQuestion file;
  };

  explicit TScriptedQuestions(std::vector<TAnswer> script = {});
  void Push(TAnswer answer);

  std::vector<TAsked> Asked() const;
  int Mismatches() const;
  std::size_t AnswersLeft() const;

  void Error(std::string_view text) override;
  void Warning(std::string_view text) override;
  void Information(std::string_view text) override;
  bool YesNo(std::string_view text, bool headlessDefault) override;
  bool OkCancel(std::string_view text, bool headlessDefault) override;
  std::optional<std::string> OpenFile(const TFileQuestion& question,
                                      std::optional<std::string> headlessDefault) override;
  std::optional<std::string> SaveFile(const TFileQuestion& question,
                                      std::optional<std::string> headlessDefault) override;
  std::optional<std::string> ChooseFolder(const TFileQuestion& question,
                                          std::optional<std::string> headlessDefault) override;

 private:
  bool AskBool(TQuestionKind kind, std::string_view text, bool headlessDefault);
  std::optional<std::string> AskPath(TQuestionKind kind, const TFileQuestion& question,
                                     std::optional<std::string> headlessDefault);

  // Guards everything below.
  mutable std::mutex mutex_;
  std::deque<TAnswer> script_;
  std::vector<TAsked> asked_;
  int mismatches_ = 0;
};

}  // namespace runtime
