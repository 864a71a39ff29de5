// The operator questions as the window program asks them: message boxes and
// file dialogs over the main window, with the texts exactly as given (in the
// interface language when the translation knows them).
#pragma once

#include <QPointer>
#include <QWidget>

#include "runtime/OperatorQuestions.h"

class QFileDialog;

namespace app::ui {

class TWindowQuestions final : public runtime::IOperatorQuestions {
 public:
  // parent: the main window once it exists (set later with SetParent).
  explicit TWindowQuestions(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Error(std::string_view text) override;
  void Warning(std::string_view text) override;
  void Information(std::string_view text) override;
  bool YesNo(std::string_view text, bool headlessDefault) override;
  bool OkCancel(std::string_view text, bool headlessDefault) override;
  std::optional<std::string> OpenFile(const runtime::TFileQuestion& question,
                                      std::optional<std::string> headlessDefault) override;
  std::optional<std::string> SaveFile(const runtime::TFileQuestion& question,
                                      std::optional<std::string> headlessDefault) override;
  std::optional<std::string> ChooseFolder(const runtime::TFileQuestion& question,
                                          std::optional<std::string> headlessDefault) override;

 private:
  int Box(runtime::TQuestionKind kind, std::string_view text);
  std::optional<std::string> File(runtime::TQuestionKind kind,
                                  const runtime::TFileQuestion& question);
  QPointer<QWidget> parent_;
};

// "Archives (*.dtz)|*.dtz|All files (*.*)|*.*" as a Qt name filter list.
QStringList QtNameFilters(const std::string& filter);

}  // namespace app::ui
