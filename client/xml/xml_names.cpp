// Rule 5 of the reading rules: a child element by its qualified or local
// name, in its parent's namespace.
#include <cstring>
#include <string_view>

#include "xml.h"

namespace {

// The prefix of a qualified name (empty for none).
std::string_view prefixOf(const char* qualifiedName) {
  const char* colon = std::strchr(qualifiedName, ':');
  return colon ? std::string_view(qualifiedName, size_t(colon - qualifiedName))
               : std::string_view();
}

// An element name split once: the whole qualified name and its local part
// (the same pointer when there is no prefix).
struct QualifiedName {
  explicit QualifiedName(const char* name) : qualified(name), local(name) {
    for (const char* p = name; *p; ++p)
      if (*p == ':') {
        local = p + 1;
        break;
      }
  }
  // A name already split: local is name itself or follows its first colon.
  QualifiedName(const char* name, const char* localPart) : qualified(name), local(localPart) {}
  std::string_view prefix() const {
    return local == qualified ? std::string_view()
                              : std::string_view(qualified, size_t(local - qualified - 1));
  }
  // The qualified or the local name equals name.
  bool matches(const char* name) const {
    if (qualified[0] == name[0] && SameUtf8(qualified, name)) return true;
    return local != qualified && local[0] == name[0] && SameUtf8(local, name);
  }
  const char* qualified;
  const char* local;
};

inline bool declaresNamespaces(const pugi::xml_node& element) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    if (std::strncmp(n, "xmlns", 5) == 0 && (n[5] == 0 || n[5] == ':')) return true;
  }
  return false;
}

// The namespace bound to prefix where element stands, from the declarations
// on the element and its ancestors; nullptr for none (also for an unbound
// prefix and for a default namespace undeclared with xmlns="").
const char* resolvePrefix(pugi::xml_node element, std::string_view prefix) {
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  for (; element && element.type() == pugi::node_element; element = element.parent()) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      const char* n = a.name();
      if (std::strncmp(n, "xmlns", 5) != 0) continue;
      const bool matches =
          prefix.empty() ? n[5] == 0 : n[5] == ':' && std::string_view(n + 6) == prefix;
      if (matches) return *a.value() ? a.value() : nullptr;
    }
  }
  return nullptr;
}

// Whether a child element whose name already matched stands in the parent's
// namespace, or the parent has none. parentNs caches the parent's namespace
// between calls (resolved once, and only when needed).
struct ParentNamespace {
  explicit ParentNamespace(const pugi::xml_node& p) : parent(p), prefix(prefixOf(p.name())) {}
  const char* get() {
    if (!resolved) {
      uri = resolvePrefix(parent, prefix);
      resolved = true;
    }
    return uri;
  }
  const pugi::xml_node& parent;
  std::string_view prefix;
  bool resolved = false;
  const char* uri = nullptr;
};

// Inline: every child that a lookup matches comes here, and the usual case
// costs one look at its attributes.
inline bool inParentNamespace(const pugi::xml_node& child, const QualifiedName& name,
                              ParentNamespace& parentNs) {
  // Same prefix and no declarations of its own: the child sees the parent's
  // bindings, so its namespace is the parent's. The usual case, decided
  // without looking at any ancestor.
  const std::string_view prefix = name.prefix();
  if (prefix == parentNs.prefix && !declaresNamespaces(child)) return true;
  const char* parentUri = parentNs.get();
  if (!parentUri) return true;
  const char* childUri = resolvePrefix(child, prefix);
  return childUri && std::strcmp(childUri, parentUri) == 0;
}

}  // namespace

pugi::xml_node FindChild(const pugi::xml_node& parent, const char* name) {
  if (!parent || !name || !*name) return {};
  ParentNamespace parentNs(parent);
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const QualifiedName childName(child.name());
    if (childName.matches(name) && inParentNamespace(child, childName, parentNs)) return child;
  }
  return {};
}

void FindChildren(const pugi::xml_node& parent, const ChildName* names, int count,
                  pugi::xml_node* found) {
  static const pugi::xml_node kNone;
  // Bit i is set while names[i] is still to be found.
  unsigned long long open = 0;
  for (int i = 0; i < count; ++i) {
    found[i] = kNone;
    if (i < 64 && *names[i].text) open |= 1ULL << i;
  }
  if (!parent || !open) return;
  ParentNamespace parentNs(parent);
  for (pugi::xml_node child = parent.first_child(); child && open; child = child.next_sibling()) {
    // Text and comments have no name; a processing instruction may share
    // one with an element, so the type is tested once a name matched.
    const char* const name = child.name();
    if (!*name) continue;
    // The open names equal to the child's name as written. One without a
    // prefix tells that the child has none: its local name is the same.
    unsigned long long matched = 0;
    bool prefixed = false;
    for (unsigned long long rest = open; rest; rest &= rest - 1) {
      const int i = __builtin_ctzll(rest);
      if (name[0] != names[i].text[0] || !SameUtf8(name, names[i].text)) continue;
      matched |= 1ULL << i;
      prefixed = names[i].prefixed;
    }
    // Else, or when that name has a prefix, those equal to its local name.
    const char* local = name;
    if (!matched || prefixed) {
      if (const char* colon = std::strchr(name, ':')) {
        local = colon + 1;
        for (unsigned long long rest = open & ~matched; rest; rest &= rest - 1) {
          const int i = __builtin_ctzll(rest);
          if (local[0] == names[i].text[0] && SameUtf8(local, names[i].text)) matched |= 1ULL << i;
        }
      }
    }
    if (!matched || child.type() != pugi::node_element) continue;
    if (!inParentNamespace(child, QualifiedName(name, local), parentNs)) continue;
    for (unsigned long long rest = matched; rest; rest &= rest - 1)
      found[__builtin_ctzll(rest)] = child;
    open &= ~matched;
  }
}
