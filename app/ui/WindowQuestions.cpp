/*
 * Asks the operator questions with Qt dialogs on behalf of the runtime. Every question goes
 * through OnMain, which runs the dialog directly on the GUI thread or hands it to
 * runtime::RunInMain and waits for the result. Box builds the message boxes and turns the clicked
 * button into 1 or 0 for the yes/no and OK/Cancel questions. File builds the open, save and folder
 * dialogs, with the pipe-separated filter string converted by QtNameFilters. The headless defaults
 * are ignored, since a person answers.
 */
#include "app/ui/WindowQuestions.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "app/ui/OperatorText.h"
#include "runtime/Executor.h"

namespace app::ui {

using runtime::TQuestionKind;

namespace {

// Questions are asked on the main thread; one that comes from elsewhere is
// handed over and waited for (the caller holds no lock the window needs).
template <typename F>
auto OnMain(F&& f) -> decltype(f()) {
  // Called on the GUI thread, the dialog runs directly. Otherwise the result is
  // default-constructed here and filled in by the handed-over call, so the return type must be
  // default-constructible.
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) return f();
  decltype(f()) result{};
  runtime::RunInMain(true, [&] { result = f(); });
  return result;
}

}  // namespace

// The filter alternates name|patterns and is read two parts at a time; a trailing name without
// patterns is dropped. For example "Archives (*.dtz)|*.dtz|All files (*.*)|*.*" gives "Archives
// (*.dtz)" and "All files (*)".
QStringList QtNameFilters(const std::string& filter) {
  QStringList result;
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    // Qt separates the patterns of one filter with spaces, so "*.txt;*.csv" becomes "*.txt *.csv".
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // "*.*" means every file to the people who wrote these filters.
    if (patterns.trimmed() == QLatin1String("*.*")) patterns = QStringLiteral("*");
    QString name = OperatorText(parts[i].toStdString());
    if (!name.contains(QLatin1Char('('))) name += QStringLiteral(" (") + patterns + QLatin1Char(')');
    else name = name.left(name.indexOf(QLatin1Char('('))).trimmed() + QStringLiteral(" (") + patterns + QLatin1Char(')');
    result << name;
  }
  return result;
}

int TWindowQuestions::Box(TQuestionKind kind, std::string_view text) {
  // The text is converted on the calling thread, before any hand-over to the main thread.
  const QString message = OperatorText(text);
  return OnMain([&]() -> int {
    QMessageBox box(parent_);
    box.setText(message);
    switch (kind) {
      case TQuestionKind::kError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QApplication::translate("TWindowQuestions", "Error"));
        break;
      case TQuestionKind::kWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QApplication::translate("TWindowQuestions", "Warning"));
        break;
      case TQuestionKind::kInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QApplication::translate("TWindowQuestions", "Information"));
        break;
      default:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QApplication::translate("TWindowQuestions", "Confirm"));
        break;
    }
    // yes stays null for the one-button kinds, so they always give 0. Escape or closing the box
    // picks the No or Cancel button, which also gives 0.
    QPushButton* yes = nullptr;
    if (kind == TQuestionKind::kYesNo) {
      yes = box.addButton(QApplication::translate("TWindowQuestions", "&Yes"), QMessageBox::YesRole);
      box.setDefaultButton(yes);
      box.setEscapeButton(box.addButton(QApplication::translate("TWindowQuestions", "&No"),
                                        QMessageBox::NoRole));
    } else if (kind == TQuestionKind::kOkCancel) {
      yes = box.addButton(QApplication::translate("TWindowQuestions", "OK"), QMessageBox::AcceptRole);
      box.setDefaultButton(yes);
      box.setEscapeButton(box.addButton(QApplication::translate("TWindowQuestions", "Cancel"),
                                        QMessageBox::RejectRole));
    } else {
      box.setDefaultButton(
          box.addButton(QApplication::translate("TWindowQuestions", "OK"), QMessageBox::AcceptRole));
    }
    box.exec();
    return yes && box.clickedButton() == yes ? 1 : 0;
  });
}

void TWindowQuestions::Error(std::string_view text) { Box(TQuestionKind::kError, text); }
void TWindowQuestions::Warning(std::string_view text) { Box(TQuestionKind::kWarning, text); }
void TWindowQuestions::Information(std::string_view text) {
  Box(TQuestionKind::kInformation, text);
}
// headlessDefault is unused: a person answers the box.
bool TWindowQuestions::YesNo(std::string_view text, bool) {
  return Box(TQuestionKind::kYesNo, text) == 1;
}
bool TWindowQuestions::OkCancel(std::string_view text, bool) {
  return Box(TQuestionKind::kOkCancel, text) == 1;
}

std::optional<std::string> TWindowQuestions::File(TQuestionKind kind,
                                                  const runtime::TFileQuestion& question) {
  return OnMain([&]() -> std::optional<std::string> {
    QFileDialog dialog(parent_, OperatorText(question.title),
                       QString::fromStdString(question.initialFolder));
    if (kind == TQuestionKind::kChooseFolder) {
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      // For a folder, fileName preselects an entry within the initial folder.
      if (!question.fileName.empty()) dialog.selectFile(QString::fromStdString(question.fileName));
    } else {
      dialog.setAcceptMode(kind == TQuestionKind::kSaveFile ? QFileDialog::AcceptSave
                                                            : QFileDialog::AcceptOpen);
      dialog.setFileMode(kind == TQuestionKind::kSaveFile ? QFileDialog::AnyFile
                                                          : QFileDialog::ExistingFile);
      const QStringList filters = QtNameFilters(question.filter);
      if (!filters.isEmpty()) dialog.setNameFilters(filters);
      if (!question.defaultExtension.empty()) {
        dialog.setDefaultSuffix(QString::fromStdString(question.defaultExtension));
      }
      if (!question.fileName.empty()) dialog.selectFile(QString::fromStdString(question.fileName));
    }
    // Cancelling, or accepting with nothing selected, gives no result; otherwise the first
    // selected path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
  });
}

std::optional<std::string> TWindowQuestions::OpenFile(const runtime::TFileQuestion& question,
                                                      std::optional<std::string>) {
  return File(TQuestionKind::kOpenFile, question);
}
std::optional<std::string> TWindowQuestions::SaveFile(const runtime::TFileQuestion& question,
                                                      std::optional<std::string>) {
  return File(TQuestionKind::kSaveFile, question);
}
std::optional<std::string> TWindowQuestions::ChooseFolder(const runtime::TFileQuestion& question,
                                                          std::optional<std::string>) {
  return File(TQuestionKind::kChooseFolder, question);
}

}  // namespace app::ui
