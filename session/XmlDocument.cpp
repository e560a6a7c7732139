/*
 * Parses the UTF-16 text in one pass into a flat vector of elements linked by index (parent, first
 * and last child, next and previous sibling), with slot 0 standing for the document itself. Tokens
 * come from NextXmlNode. Missing or crossed end tags are recovered from, and only the first error
 * message is kept. The cursor is three indices: parentLevel_ is the level whose children
 * FindNextElement walks, current_ is the element found there, and child_ is a child of current_
 * found by FindChild. EnterChild and LeaveElement move all three one level down or up, and index 0
 * means "none" everywhere, so slot 0 is never a real element.
 */
#include "session/XmlDocument.h"

#include <algorithm>
#include <string>

#include "session/XmlTokenizer.h"

namespace session {
namespace {

using platform::WString;
using platform::WStringView;

// Converts the decimal digits to UTF-16 one ASCII character at a time, for offsets in error
// messages.
void AppendNumber(WString& s, size_t v) {
  std::string digits = std::to_string(v);
  s.append(digits.begin(), digits.end());
}

}  // namespace

// Parsing empty text leaves elements_ with only the document slot and the cursor at zero, so
// cursor calls on a fresh document find nothing.
CXmlDocument::CXmlDocument() {
  SetText({});
}

// If reading fails, the table is cut back to the document slot so that no element from an earlier
// document stays reachable; result_ is left as LoadTextFile set it.
int CXmlDocument::LoadFile(WStringView path) {
  text_.clear();
  if (!LoadTextFile(path, text_, flags_, result_)) {
    elements_.assign(1, Element{});
    parentLevel_ = current_ = child_ = 0;
    return 0;
  }
  return Parse();
}

// Clearing result_ first means ResultText then holds only parse errors; flags_ keeps whatever the
// last LoadFile set.
int CXmlDocument::SetText(WStringView text) {
  text_ = WString(text);
  result_.clear();
  return Parse();
}

// Later errors only set the flag, so ResultText reports the earliest problem in the text.
void CXmlDocument::NoteError(WString error) {
  illFormed_ = true;
  if (firstError_.empty()) firstError_ = std::move(error);
}

// The name is a slice of text_ taken by offset; for slot 0 it is empty.
WStringView CXmlDocument::NameOf(uint32_t e) const {
  const Element& el = elements_[e];
  return WStringView(text_).substr(el.nameStart, el.nameEnd - el.nameStart);
}

int CXmlDocument::Parse() {
  elements_.clear();
  // Guesses one element per 64 characters plus 8, capped at 65536 slots; 6400 characters reserve
  // 108. The vector still grows beyond the guess.
  elements_.reserve(std::min<size_t>(text_.size() / 64 + 8, 65536));
  elements_.emplace_back();
  firstError_.clear();
  illFormed_ = false;
  parentLevel_ = current_ = child_ = 0;

  WStringView text(text_);
  // Ids of the start tags still waiting for their end tag, innermost last.
  std::vector<uint32_t> open;
  auto endElement = [&](uint32_t e, size_t contentEnd, size_t end) {
    Element& el = elements_[e];
    el.contentEnd = contentEnd;
    el.length = end - el.start;
  };

  // Every node ends past its start, error nodes included, so pos always advances and the loop
  // ends.
  for (size_t pos = 0; pos < text.size();) {
    XmlNode n = NextXmlNode(text, pos);
    pos = n.end;
    switch (n.kind) {
      case XmlNodeKind::kStartTag:
      case XmlNodeKind::kEmptyTag: {
        // The id is the index the element will get once it is pushed.
        auto id = static_cast<uint32_t>(elements_.size());
        Element el;
        el.start = n.start;
        el.startTagLength = n.end - n.start;
        el.nameStart = n.nameStart;
        el.nameEnd = n.nameEnd;
        el.parent = open.empty() ? 0 : open.back();
        // `parent` refers into elements_, so every use of it comes before the push_back below,
        // which may reallocate.
        Element& parent = elements_[el.parent];
        // Appends the element as its parent's last child; lastChild 0 means the parent has no
        // children yet.
        if (parent.lastChild) {
          el.prev = parent.lastChild;
          elements_[parent.lastChild].next = id;
        } else {
          parent.firstChild = id;
        }
        parent.lastChild = id;
        // An empty tag has no content, so its length and content end stop at the tag's end and it
        // never goes on the open stack.
        if (n.kind == XmlNodeKind::kEmptyTag) {
          el.flags |= kEmptyElement;
          el.length = el.startTagLength;
          el.contentEnd = n.end;
          elements_.push_back(el);
        } else {
          elements_.push_back(el);
          open.push_back(id);
        }
        break;
      }
      case XmlNodeKind::kEndTag: {
        WStringView name = text.substr(n.nameStart, n.nameEnd - n.nameStart);
        // Searches outward from the innermost open element for the nearest one with exactly this
        // name.
        auto match = std::find_if(open.rbegin(), open.rend(), [&](uint32_t e) { return NameOf(e) == name; });
        // A stray end tag is reported and otherwise ignored; the open stack is left as it was.
        if (match == open.rend()) {
          WString e = u"No start tag for end tag '";
          e += name;
          e += u"' at offset ";
          AppendNumber(e, n.start);
          NoteError(std::move(e));
          break;
        }
        if (match != open.rbegin()) {
          uint32_t inner = open.back();
          WString e = u"End tag '";
          e += name;
          e += u"' at offset ";
          AppendNumber(e, n.start);
          e += u" does not match start tag '";
          e += NameOf(inner);
          e += u"' at offset ";
          AppendNumber(e, elements_[inner].start);
          NoteError(std::move(e));
        }
        // Index in `open` of the matched element. With open = [a, b, c] and end tag "b", the match
        // lies 1 from the back, so keep = 3 - 1 - 1 = 1; c is closed first, then b.
        size_t keep = open.size() - 1 - static_cast<size_t>(match - open.rbegin());
        // Elements opened inside the matched one end where its end tag starts.
        while (open.size() > keep + 1) {
          uint32_t e = open.back();
          open.pop_back();
          elements_[e].flags |= kIllFormed;
          endElement(e, n.start, n.start);
        }
        // The matched element's length takes in its end tag.
        endElement(open.back(), n.start, n.end);
        open.pop_back();
        break;
      }
      case XmlNodeKind::kError:
        NoteError(XmlTokenErrorText(n.error, n.start));
        break;
      // Text, comments, CDATA and declarations are not stored; GetChildText tokenizes an element's
      // content again when asked.
      default:
        break;
    }
  }
  // Elements still open at the end of the text end there, innermost first.
  while (!open.empty()) {
    uint32_t e = open.back();
    open.pop_back();
    elements_[e].flags |= kNotEnded | kIllFormed;
    WString msg = u"Element '";
    msg += NameOf(e);
    msg += u"' at offset ";
    AppendNumber(msg, elements_[e].start);
    msg += u" not ended";
    NoteError(std::move(msg));
    endElement(e, text.size(), text.size());
  }

  // These structural checks replace the first error in the reported text: empty text, no element
  // at the top level, or more than one top-level element.
  WString error = firstError_;
  uint32_t root = elements_[0].firstChild;
  if (text.empty()) {
    error = u"Empty document";
  } else if (root == 0) {
    error = u"No root element";
  } else if (elements_[root].next != 0) {
    error = u"Root element has sibling";
  }
  if (!error.empty()) {
    // The error follows the decoding description already in result_, after a space.
    if (!result_.empty()) result_ += u' ';
    result_ += error;
    return 0;
  }
  return illFormed_ ? 0 : 1;
}

// Walks the sibling chain from `first`; an empty name takes the first element.
uint32_t CXmlDocument::FindFrom(uint32_t first, WStringView name) const {
  for (uint32_t e = first; e; e = elements_[e].next)
    if (name.empty() || XmlNameMatches(NameOf(e), name)) return e;
  return 0;
}

int CXmlDocument::FindNextElement(WStringView name) {
  // The first call at a level starts at the level's first child; later calls go on after the
  // current element.
  uint32_t first = current_ ? elements_[current_].next : elements_[parentLevel_].firstChild;
  uint32_t found = FindFrom(first, name);
  if (!found) return 0;
  current_ = found;
  // A new current element means FindChild must start over at its first child.
  child_ = 0;
  return 1;
}

int CXmlDocument::FindChild(WStringView name) {
  // With no current element yet, the first element of the level is picked first.
  if (!current_ && !FindNextElement()) return 0;
  uint32_t first = child_ ? elements_[child_].next : elements_[current_].firstChild;
  uint32_t found = FindFrom(first, name);
  if (!found) return 0;
  child_ = found;
  return 1;
}

// The child found by FindChild becomes current_. If none was found, current_ becomes 0, so the
// next FindNextElement starts at the new level's first child.
int CXmlDocument::EnterChild() {
  if (!current_) return 0;
  parentLevel_ = current_;
  current_ = child_;
  child_ = 0;
  return 1;
}

// Undoes EnterChild: the element left becomes child_ again, so FindChild goes on after it. Returns
// 0 at the top level.
int CXmlDocument::LeaveElement() {
  if (!parentLevel_) return 0;
  child_ = current_;
  current_ = parentLevel_;
  parentLevel_ = elements_[current_].parent;
  return 1;
}

// Reads the current element's start tag from text_ on each call; nothing is cached.
WString CXmlDocument::GetAttribute(WStringView name) const {
  if (!current_ || name.empty()) return {};
  const Element& el = elements_[current_];
  WString value;
  if (!ReadXmlAttribute(text_, el.start, el.start + el.startTagLength, name, value)) return {};
  return value;
}

// Only a child without element children and not written as an empty tag has text; otherwise the
// result is empty.
WString CXmlDocument::GetChildText() const {
  if (!child_) return {};
  const Element& el = elements_[child_];
  if (el.firstChild || (el.flags & kEmptyElement)) return {};
  size_t begin = el.start + el.startTagLength;
  WStringView content = WStringView(text_).substr(begin, el.contentEnd > begin ? el.contentEnd - begin : 0);
  // Content without markup is decoded as one piece.
  if (content.find(u'<') == WStringView::npos) return DecodeXmlEntities(content);
  WString out;
  // Otherwise text runs are decoded, CDATA is copied raw, and comments and processing instructions
  // are dropped.
  for (size_t pos = 0; pos < content.size();) {
    XmlNode n = NextXmlNode(content, pos);
    pos = n.end;
    if (n.kind == XmlNodeKind::kText) {
      out += DecodeXmlEntities(content.substr(n.start, n.end - n.start));
    } else if (n.kind == XmlNodeKind::kCData) {
      // Without "<![CDATA[" and "]]>".
      size_t s = std::min(n.start + 9, n.end - 3);
      out += content.substr(s, n.end - 3 - s);
    }
  }
  return out;
}

}  // namespace session
