# What `cmake --install` puts where, and the .deb package.
