// The pages of the web view: HTML rendered on the server (no script), one
// style sheet, bar charts as inline SVG. Every figure comes from TWebReports,
// so a page shows what the API and the report window give.
//
// Texts are English in the code and Bulgarian through the program's
// translation file, chosen per request. Thread-safe: the translator is read
// under a lock, everything else is per call.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "web/WebAccounts.h"
#include "web/WebReports.h"

class QTranslator;

namespace web {

struct TPageContext {
  TWebUser user;
  std::string language;  // "en" or "bg"
  TParams params;
  std::string path;
};

struct TPageResult {
  int status = 200;
  std::string body;
  std::string type = "text/html; charset=utf-8";
  std::string attachment;  // a file name: a download
};

class TWebPages {
 public:
  // qmFolder: where dialtrove_bg.qm is; without it the pages stay English.
  explicit TWebPages(const std::filesystem::path& qmFolder);
  ~TWebPages();

  std::string Text(const std::string& language, const char* english, const char* context = "TWebPages") const;

  std::string Style() const;
  std::string Login(const std::string& language, const std::string& message) const;
  TPageResult Dashboard(const TPageContext& context, TWebReports& reports) const;
  TPageResult Report(const TPageContext& context, TWebReports& reports) const;
  TPageResult ReportCsv(const TPageContext& context, TWebReports& reports) const;
  TPageResult Directory(const TPageContext& context, TWebReports& reports) const;

 private:
  std::string Frame(const TPageContext& context, const std::string& title, const std::string& body) const;

  std::unique_ptr<QTranslator> bulgarian_;
  mutable std::mutex mutex_;  // QTranslator is not documented as safe for concurrent reads
};

std::string HtmlEscape(std::string_view text);
std::string UrlEncode(std::string_view text);

}  // namespace web
