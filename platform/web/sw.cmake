# Writes the site's service worker (sw.js.in) with every file of the site
# and its SHA-256 digest; the version is the digest of that list.
file(GLOB names RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names sw.js sw.js.tmp)
# The compressed copies are the host's to serve in place of the files.
list(FILTER names EXCLUDE REGEX "\\.(gz|br)$")
list(SORT names)
file(SHA256 ${TEMPLATE} all)
set(FILES "")
foreach(name ${names})
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND FILES "  ['${name}', '${digest}'],\n")
  string(APPEND all " ${name} ${digest}")
endforeach()
string(SHA256 VERSION "${all}")
string(SUBSTRING ${VERSION} 0 16 VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js.tmp @ONLY)
file(RENAME ${SITE}/sw.js.tmp ${SITE}/sw.js)
