// The directory editors ask and refuse in English (they live below the
// windows); this passes their questions on in the interface's language,
// names and codes kept as typed.
#pragma once

#include <QString>

#include <string_view>

#include "runtime/OperatorQuestions.h"

namespace reports {

class TDirectoryQuestions final : public runtime::IOperatorQuestions {
 public:
  explicit TDirectoryQuestions(runtime::IOperatorQuestions& next) : next_(next) {}

  // A directory text in the interface's language; any other text unchanged.
  static std::string Translate(std::string_view text);

  void Error(std::string_view text) override { next_.Error(Translate(text)); }
  void Warning(std::string_view text) override { next_.Warning(Translate(text)); }
  void Information(std::string_view text) override { next_.Information(Translate(text)); }
  bool YesNo(std::string_view text, bool headlessDefault) override {
    return next_.YesNo(Translate(text), headlessDefault);
  }
  bool OkCancel(std::string_view text, bool headlessDefault) override {
    return next_.OkCancel(Translate(text), headlessDefault);
  }
  std::optional<std::string> OpenFile(const runtime::TFileQuestion& question,
                                      std::optional<std::string> headlessAnswer) override {
    return next_.OpenFile(question, std::move(headlessAnswer));
  }
  std::optional<std::string> SaveFile(const runtime::TFileQuestion& question,
                                      std::optional<std::string> headlessAnswer) override {
    return next_.SaveFile(question, std::move(headlessAnswer));
  }
  std::optional<std::string> ChooseFolder(const runtime::TFileQuestion& question,
                                          std::optional<std::string> headlessAnswer) override {
    return next_.ChooseFolder(question, std::move(headlessAnswer));
  }

 private:
  runtime::IOperatorQuestions& next_;
};

}  // namespace reports
