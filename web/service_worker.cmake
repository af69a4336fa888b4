# Writes the site's service worker (cmake -P): SITE is the site's folder,
# TEMPLATE the worker's template, FILES the site's files by name. The
# version written into it is a digest of all those files, so that any
# change to the site makes a new worker and with it a new cache.
set(digests "")
set(names "")
foreach(name ${FILES})
  file(SHA256 "${SITE}/${name}" digest)
  string(APPEND digests "${name} ${digest}\n")
  list(APPEND names "\"${name}\"")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 FG_SITE_VERSION)
list(JOIN names ", " FG_SITE_FILES)
configure_file("${TEMPLATE}" "${SITE}/service-worker.js" @ONLY)
