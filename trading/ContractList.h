#pragma once
// "code.txt": the contract list that the sign-in downloads from the trading
// server. One contract per line, lines ended by a line feed, fields separated
// by ";": trading code, (unused), limit-up price, limit-down price, more.
// Lines without a ";" (the reply's status line) match no product.
#include <string_view>
#include <vector>

#include "platform/base/Strings.h"

namespace trading {

using platform::WString;
using platform::WStringView;

class CContractList {
 public:
  // Reads the file; lines of any length are kept. A missing or unreadable
  // file leaves the list empty. False when the file could not be read.
  bool Load(WStringView path);
  void Parse(std::string_view bytes);

  // Turns the code download's reply into the file: every "|" becomes a line
  // feed; the text is written in the device's code page and replaces the old
  // file in one step. False when it could not be written.
  static bool WriteFromReply(WStringView path, WStringView reply);
  // A reply that filled the whole reply buffer may end inside a contract
  // line; such a line would give wrong limit prices. Keeps the reply up to
  // and including its last "|" (nothing when it has none).
  static WString CompleteLines(WStringView reply);

  struct ProductContracts {
    WString letters;                 // the product text up to its first blank
    std::vector<WString> contracts;  // trading codes in file order
  };
  // The contracts of a product chosen from the product list ("cu 铜"): the
  // lines that mention the product's letters and whose code's letters equal
  // the product's key (its first 3 characters) exactly.
  ProductContracts ContractsOfProduct(WStringView productText) const;

  // The limit prices of the line whose code is `contract`, or else of the
  // first line that contains it: its third and fourth fields. Each result keeps the caller's value when the line
  // has no such field.
  void GetContractLimits(WStringView contract, WString& limitUp, WString& limitDown) const;

  const std::vector<WString>& Lines() const { return lines; }

 private:
  std::vector<WString> lines;
};

}  // namespace trading
