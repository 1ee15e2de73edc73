# Writes the service worker with its cache named after a digest of the site's files, so
# that any change to the site gives a new cache. Run with -DSOURCE= -DOUTPUT= -DFILES=a;b
set(digest "")
foreach(file IN LISTS FILES)
  file(SHA256 ${file} one)
  string(APPEND digest ${one})
endforeach()
string(SHA256 digest "${digest}")
string(SUBSTRING ${digest} 0 16 ZIRKS_SITE_DIGEST)
configure_file(${SOURCE} ${OUTPUT} @ONLY)
