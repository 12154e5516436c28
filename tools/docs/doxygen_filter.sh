#!/bin/sh
# Doxygen's input filter for the engine's headers: they explain each declaration in plain
# comments just above it (or after it on the same line), which Doxygen reads only as
# documentation comments. Section rulers (/* ==== ... */) stay plain comments.
exec sed -e 's#^\([[:space:]]*\)// #\1/// #' \
    -e 's#^\([[:space:]]*\)/\* \([^=]\)#\1/** \2#' \
    -e 's#\([;,{]\)\([[:space:]]*\)// \(.*\)$#\1\2///< \3#' "$1"
