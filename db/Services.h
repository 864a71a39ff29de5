// The server's security service: registering the program's database account.
#pragma once

#include <string>

namespace db {

struct TServiceLogin {
  std::string host = "localhost";
  std::string userName = "SYSDBA";
  std::string password;
};

// Adds the account with the password, or sets the password of an existing
// one. Throws TDbError with the service's message (for example "Your user
// name and password are not defined..." for a wrong administrator password).
void RegisterUser(const TServiceLogin& login, const std::string& userName,
                  const std::string& password);

// Removes the account. Throws TDbError with the service's message.
void DeleteUser(const TServiceLogin& login, const std::string& userName);

}  // namespace db
