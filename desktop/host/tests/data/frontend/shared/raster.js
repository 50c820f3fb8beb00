window.Raster = { ok: true };
