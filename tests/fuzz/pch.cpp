// The precompiled header of the fuzz targets is built from this file.
