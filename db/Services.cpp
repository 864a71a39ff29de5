/*
 * Adds, re-passwords and removes accounts through the Firebird service manager using the OO API.
 * WithService attaches to "<host>:service_mgr" with the administrator login, passes the service
 * and a throwing status wrapper to a body, then detaches. RunAction builds a start buffer for one
 * user action and polls the service until its output ends. Firebird exceptions become TDbError
 * carrying the engine's formatted message, and the builder, service and status are released on
 * both the normal and the exception paths.
 */
#include "db/Services.h"

#include <firebird/Interface.h>

#include <vector>

#include "db/Database.h"

namespace db {

namespace fb = Firebird;

namespace {

fb::IMaster* Master() {
  // The master interface is fetched once, on first use, and shared by all later calls.
  static fb::IMaster* master = fb::fb_get_master_interface();
  return master;
}

TDbError ToError(const fb::FbException& exception) {
  char text[2048] = {};
  // Passing one less than the buffer size keeps the final zero, so the text stays terminated even
  // when a long message is cut.
  Master()->getUtilInterface()->formatStatus(text, sizeof text - 1, exception.getStatus());
  return TDbError(text);
}

// Runs one user-management action and waits until the service has finished it.
void RunAction(fb::IService* service, fb::ThrowStatusWrapper* status, unsigned char action,
               const std::string& userName, const std::string* password) {
  fb::IXpbBuilder* spb =
      Master()->getUtilInterface()->getXpbBuilder(status, fb::IXpbBuilder::SPB_START, nullptr, 0);
  // The builder must be disposed whether or not the start succeeds; with the throwing wrapper, any
  // failed call leaves through the catch.
  try {
    spb->insertTag(status, action);
    spb->insertString(status, isc_spb_sec_username, userName.c_str());
    if (password) spb->insertString(status, isc_spb_sec_password, password->c_str());
    service->start(status, spb->getBufferLength(status), spb->getBuffer(status));
  } catch (...) {
    spb->dispose();
    throw;
  }
  spb->dispose();
  // The action's errors arrive through query; an empty line answer means done.
  const unsigned char items[] = {isc_info_svc_line};
  std::vector<unsigned char> buffer(1024);
  // The guard bounds polling to 1000 queries, so a service that keeps sending lines cannot hold
  // the call forever.
  for (int guard = 0; guard < 1000; ++guard) {
    service->query(status, 0, nullptr, sizeof items, items, static_cast<unsigned>(buffer.size()),
                   buffer.data());
    if (buffer[0] != isc_info_svc_line) return;
    // The line's length is stored in the two little-endian bytes after the tag; for example, 0x05
    // 0x00 gives 5.
    const unsigned length = buffer[1] | (buffer[2] << 8);
    if (length == 0) return;
  }
}

// Attaches to the service manager as the login, runs body(service, status)
// and detaches; every failure becomes a TDbError with the service's message.
template <typename TBody>
void WithService(const TServiceLogin& login, TBody body) {
  fb::IStatus* rawStatus = Master()->getStatus();
  fb::ThrowStatusWrapper status(rawStatus);
  fb::IService* service = nullptr;
  fb::IXpbBuilder* spb = nullptr;
  try {
    spb = Master()->getUtilInterface()->getXpbBuilder(&status, fb::IXpbBuilder::SPB_ATTACH,
                                                      nullptr, 0);
    spb->insertString(&status, isc_spb_user_name, login.userName.c_str());
    spb->insertString(&status, isc_spb_password, login.password.c_str());
    const std::string name = login.host + ":service_mgr";
    service = Master()->getDispatcher()->attachServiceManager(
        &status, name.c_str(), spb->getBufferLength(&status), spb->getBuffer(&status));
    // The attach buffer is no longer needed once attached; nulling it keeps the catch from
    // disposing it a second time.
    spb->dispose();
    spb = nullptr;
    body(service, &status);
    service->detach(&status);
    // Nulling service after detach stops the catch from releasing it as well.
    service = nullptr;
  } catch (const fb::FbException& exception) {
    // The message is formatted from the exception before the builder, service and status are let
    // go.
    TDbError error = ToError(exception);
    if (spb) spb->dispose();
    if (service) service->release();
    rawStatus->dispose();
    throw error;
  } catch (...) {
    if (spb) spb->dispose();
    if (service) service->release();
    rawStatus->dispose();
    throw;
  }
  rawStatus->dispose();
}

}  // namespace

void RegisterUser(const TServiceLogin& login, const std::string& userName,
                  const std::string& password) {
  // The TDbError thrown from the fallback is not an FbException, so WithService's catch-all passes
  // it on unchanged.
  WithService(login, [&](fb::IService* service, fb::ThrowStatusWrapper* status) {
    try {
      RunAction(service, status, isc_action_svc_add_user, userName, &password);
    } catch (const fb::FbException& addFailure) {
      // Most likely an existing account: set its password instead, and report
      // the first failure when that does not work either.
      TDbError first = ToError(addFailure);
      try {
        RunAction(service, status, isc_action_svc_modify_user, userName, &password);
      } catch (const fb::FbException&) {
        throw first;
      }
    }
  });
}

void DeleteUser(const TServiceLogin& login, const std::string& userName) {
  WithService(login, [&](fb::IService* service, fb::ThrowStatusWrapper* status) {
    // No password is inserted for a deletion, only the user name.
    RunAction(service, status, isc_action_svc_delete_user, userName, nullptr);
  });
}

}  // namespace db
