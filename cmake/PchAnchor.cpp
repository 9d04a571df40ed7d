// The standard headers that every library source uses are precompiled for
// this empty source (see vx_std_pch in Vellumix.cmake); the libraries reuse
// them.
