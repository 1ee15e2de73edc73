# Writes the site's worker into the built site: the worker's source with the list of the
# site's files and a version taken from their contents, so that every build that changes a
# file gives the browser a new worker and a new cache to put the site in.
#
# Usage: cmake -DSITE=DIR -DWORKER=web/sw.js "-DFILES=index.html;zirks.js;..." -P web/ServiceWorker.cmake
# (FILES: every file of the site but the worker, named within DIR)
cmake_minimum_required(VERSION 3.25)

foreach(needed SITE WORKER FILES)
  if(NOT DEFINED ${needed})
    message(FATAL_ERROR "ServiceWorker.cmake needs -D${needed}=...")
  endif()
endforeach()

set(worker_name sw.js)
set(files ${FILES})
list(SORT files)
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "ServiceWorker.cmake: the site's files name no index.html")
endif()

set(contents "")
foreach(file ${files})
  if(file MATCHES "[ '\\\\]")
    message(FATAL_ERROR "ServiceWorker.cmake: the site's file \"${file}\" has a space, quote or backslash in its name")
  endif()
  if(NOT EXISTS ${SITE}/${file} OR IS_DIRECTORY ${SITE}/${file})
    message(FATAL_ERROR "ServiceWorker.cmake: ${SITE}/${file} is not a file")
  endif()
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND contents "${file} ${hash}\n")
endforeach()
string(SHA256 version "${contents}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
list(JOIN files " " SITE_FILES)

configure_file(${WORKER} ${SITE}/${worker_name}.tmp @ONLY)
file(RENAME ${SITE}/${worker_name}.tmp ${SITE}/${worker_name})
