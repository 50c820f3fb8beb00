// The component test page: draws the ten shapes with Raster and mounts
// elements that a script creates after loading.
(function () {
  'use strict';

  function shapeFigure(shape) {
    const raster = Raster.createRaster(64, 64);
    Raster.drawShape(raster, shape.id, [94, 229, 188, 255], { size: 14, thickness: 2, gap: 4 });
    const canvas = document.createElement('canvas');
    canvas.width = raster.width;
    canvas.height = raster.height;
    canvas.dataset.shape = shape.id;
    canvas.getContext('2d').putImageData(new ImageData(raster.data, raster.width, raster.height), 0, 0);
    const figure = document.createElement('figure');
    const caption = document.createElement('figcaption');
    caption.textContent = shape.name;
    figure.append(canvas, caption);
    return figure;
  }

  document.addEventListener('DOMContentLoaded', () => {
    const shapes = document.getElementById('demo-shapes');
    for (const shape of Raster.SHAPES) shapes.appendChild(shapeFigure(shape));

    // Created after loading: mounts as it is connected. The title stands for
    // outside text (a name from a share code) and must show as text.
    const panel = document.createElement('ui-panel');
    panel.id = 'demo-dynamic';
    panel.setAttribute('title', 'Imported <img src=x onerror=alert(1)>');
    const slider = document.createElement('ui-slider');
    slider.setAttribute('name', 'dynamic');
    slider.setAttribute('label', 'Created by a script');
    slider.setAttribute('value', '40');
    panel.appendChild(slider);
    document.getElementById('demo-dynamic-host').replaceWith(panel);
  });
})();
