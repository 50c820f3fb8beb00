// UI: the page's custom elements. Each expands once, in the document's own
// tree (no shadow root), into plain elements with the classes the stylesheet
// styles and the ids the page scripts look up. Outside text only ever
// reaches the page through textContent and attributes.
(function () {
  'use strict';

  const MOUNTED = Symbol('uiMounted');

  function make(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = text;
    return node;
  }

  function flag(host, name) {
    const value = host.getAttribute(name);
    return value !== null && value !== 'false';
  }

  // The heading attributes would otherwise also show as a tooltip.
  function takeTitle(host) {
    const title = host.getAttribute('title');
    host.removeAttribute('title');
    return title;
  }

  function takeSlot(host, name) {
    for (const child of host.children) {
      if (child.getAttribute('slot') === name) {
        child.removeAttribute('slot');
        child.remove();
        return child;
      }
    }
    return null;
  }

  // Every remaining child in order; white-space-only text is dropped.
  function takeRest(host) {
    const rest = [];
    for (const node of Array.from(host.childNodes)) {
      node.remove();
      if (node.nodeType === Node.TEXT_NODE && node.data.trim() === '') continue;
      rest.push(node);
    }
    return rest;
  }

  function append(parent, nodes) {
    for (const node of nodes) if (node) parent.appendChild(node);
    return parent;
  }

  function hasOwnText(host) {
    return host.textContent.trim() !== '';
  }

  // Icons are drawn here rather than taken from a font: the machine's fonts
  // may have no emoji or symbol faces, and a missing glyph shows as a box.
  // Strokes follow the text colour; `filled` shapes are painted with it too.
  const ICONS = {
    chevron: { d: 'M4 6l4 4 4-4' },
    copy: { d: 'M5.5 5.5h8v8h-8zM10.5 5.5v-3h-8v8h3' },
    delete: { d: 'M2.5 4.5h11M6 4.5v-2h4v2M4 4.5l.7 9h6.6l.7-9M6.5 7v4.5M9.5 7v4.5' },
    edit: { d: 'M3 13l.7-3 6.8-6.8 2.3 2.3L6 12.3zM9.2 4.5l2.3 2.3' },
    paste: { d: 'M5.5 1.5h5v2.5h-5zM5.5 2.75h-2v11.75h9V2.75h-2M6 8h4M6 11h4' },
    play: { d: 'M5 3.5v9l7-4.5z', filled: true },
    refresh: { d: 'M13 8a5 5 0 1 1-1.5-3.6M13 2.5V5h-2.5' },
    share: { d: 'M8 10V2.5M5 5.5l3-3 3 3M3.5 8.5v5h9v-5' },
    sound: { d: 'M2.5 6h2.5l3.5-3v10l-3.5-3h-2.5zM11 5.5a3.5 3.5 0 0 1 0 5M12.8 3.5a6.4 6.4 0 0 1 0 9' },
    star: { d: 'M8 1.8l1.9 3.9 4.3.6-3.1 3 .7 4.3L8 11.6l-3.8 2 .7-4.3-3.1-3 4.3-.6z' },
  };

  function icon(name, className = 'icon') {
    const shape = ICONS[name];
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('class', className);
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('width', '16');
    svg.setAttribute('height', '16');
    svg.setAttribute('aria-hidden', 'true');
    svg.dataset.icon = name;
    const path = document.createElementNS(ns, 'path');
    path.setAttribute('d', shape.d);
    path.setAttribute('fill', shape.filled ? 'currentColor' : 'none');
    path.setAttribute('stroke', 'currentColor');
    path.setAttribute('stroke-width', '1.6');
    path.setAttribute('stroke-linecap', 'round');
    path.setAttribute('stroke-linejoin', 'round');
    svg.appendChild(path);
    return svg;
  }

  function hint(text) {
    return text === null ? null : make('div', 'field-hint', text);
  }

  function checkbox(host) {
    const input = document.createElement('input');
    input.type = 'checkbox';
    const name = host.getAttribute('name');
    if (name) input.id = name;
    input.checked = flag(host, 'checked');
    input.disabled = flag(host, 'disabled');
    return input;
  }

  const BUILDERS = {
    'ui-page'(host) {
      const title = takeTitle(host);
      const wide = flag(host, 'wide');
      host.classList.add('view');
      if (!host.hasAttribute('role')) host.setAttribute('role', 'region');
      if (title !== null && !host.hasAttribute('aria-label')) host.setAttribute('aria-label', title);
      const slots = wide
        ? [takeSlot(host, 'body')]
        : [takeSlot(host, 'stage'), takeSlot(host, 'inspector'), takeSlot(host, 'body')];
      const below = takeSlot(host, 'below');
      const body = make('div', wide ? 'page-body wide' : 'page-body');
      append(body, slots);
      append(body, takeRest(host));
      append(host, [body, below]);
    },

    'ui-stage'(host) {
      host.classList.add('panel', 'stage');
      const inner = make('div', flag(host, 'column') ? 'stage-inner column' : 'stage-inner');
      append(inner, takeRest(host));
      host.appendChild(inner);
    },

    'ui-inspector'(host) {
      const title = takeTitle(host);
      host.classList.add('panel', 'inspector');
      const titleHint = takeSlot(host, 'title-hint');
      const headActions = takeSlot(host, 'head-actions');
      const bodySlot = takeSlot(host, 'body');
      const foot = takeSlot(host, 'foot');
      const rest = takeRest(host);

      const head = make('div', 'inspector-head');
      if (title !== null || titleHint) {
        const titleRow = make('div', 'inspector-head-title');
        if (title !== null) titleRow.appendChild(make('h2', null, title));
        append(titleRow, [titleHint]);
        head.appendChild(titleRow);
      }
      head.appendChild(append(make('div', 'inspector-head-actions'), [headActions]));

      const body = append(make('div', 'inspector-body'), [bodySlot, ...rest]);
      append(host, [head, body]);
      if (foot) host.appendChild(append(make('div', 'inspector-foot'), [foot]));
    },

    'ui-panel'(host) {
      const title = takeTitle(host);
      const collapsible = flag(host, 'collapsible');
      const collapsed = flag(host, 'collapsed');
      host.classList.add('panel');
      if (collapsible) host.classList.add('collapsible');
      if (collapsed) host.classList.add('collapsed');
      const actions = takeSlot(host, 'actions');
      const rest = takeRest(host);

      if (title !== null || actions || collapsible) {
        const head = make('div', 'panel-head');
        if (collapsible) {
          const toggle = make('button', 'panel-toggle');
          toggle.type = 'button';
          toggle.setAttribute('aria-expanded', String(!collapsed));
          toggle.appendChild(icon('chevron', 'panel-chevron'));
          toggle.appendChild(make('h2', null, title));
          toggle.addEventListener('click', () => {
            const nowCollapsed = host.classList.toggle('collapsed');
            toggle.setAttribute('aria-expanded', String(!nowCollapsed));
          });
          head.appendChild(toggle);
        } else {
          const row = make('div', 'panel-title-row');
          if (title !== null) row.appendChild(make('h2', null, title));
          head.appendChild(row);
        }
        head.appendChild(append(make('div', 'panel-head-actions'), [actions]));
        host.appendChild(head);
      }
      host.appendChild(append(make('div', 'panel-body'), rest));
    },

    'ui-field'(host) {
      host.classList.add('field');
      const text = host.getAttribute('label');
      const value = host.getAttribute('value');
      const labelSlot = takeSlot(host, 'label');
      const rest = takeRest(host);
      if (text !== null || labelSlot || value !== null) {
        const label = document.createElement('label');
        const target = host.getAttribute('for');
        if (target) label.htmlFor = target;
        if (labelSlot) label.appendChild(labelSlot);
        else if (text !== null) label.appendChild(document.createTextNode(text));
        if (value !== null) {
          const span = make('span', 'value', value);
          const valueId = host.getAttribute('value-id');
          if (valueId) span.id = valueId;
          label.append(' ', span);
        }
        host.appendChild(label);
      }
      append(host, rest);
      append(host, [hint(host.getAttribute('hint'))]);
    },

    'ui-slider'(host) {
      host.classList.add('field');
      const attr = (name, fallback) => {
        const v = host.getAttribute(name);
        return v === null ? fallback : v;
      };
      const name = attr('name', '');
      const value = attr('value', '0');
      takeRest(host);

      const label = document.createElement('label');
      if (name) label.htmlFor = name;
      label.appendChild(document.createTextNode(attr('label', '')));
      const tipText = host.getAttribute('tip');
      if (tipText !== null) {
        const tip = document.createElement('ui-info-tip');
        tip.setAttribute('tip', tipText);
        tip.setAttribute('label', attr('tip-label', 'More information'));
        label.appendChild(tip);
        mount(tip);
      }
      const display = host.getAttribute('display');
      const span = make('span', 'value', display !== null ? display : value + attr('suffix', ''));
      span.id = attr('value-id', name + '-value');
      label.append(' ', span);

      const input = document.createElement('input');
      input.type = 'range';
      if (name) input.id = name;
      input.min = attr('min', '0');
      input.max = attr('max', '100');
      input.step = attr('step', '1');
      input.value = value;
      input.disabled = flag(host, 'disabled');

      append(host, [label, input, hint(host.getAttribute('hint'))]);
    },

    'ui-switch'(host) {
      takeRest(host);
      const label = make('label', flag(host, 'compact') ? 'switch switch-compact' : 'switch');
      const input = checkbox(host);
      const accessibleName = host.getAttribute('aria-label');
      if (accessibleName !== null) input.setAttribute('aria-label', accessibleName);
      append(label, [input, make('span', 'slider')]);
      host.appendChild(label);
    },

    'ui-check-row'(host) {
      takeRest(host);
      const label = make('label', 'check-row');
      append(label, [checkbox(host), make('span', null, host.getAttribute('label') || '')]);
      host.appendChild(label);
    },

    'ui-info-tip'(host) {
      host.classList.add('info-tip');
      if (flag(host, 'end')) host.classList.add('info-tip-end');
      host.tabIndex = 0;
      host.setAttribute('role', 'button');
      host.setAttribute('aria-label', host.getAttribute('label') || 'More information');
      const tip = host.getAttribute('tip');
      if (tip !== null) host.dataset.tooltip = tip;
      if (!hasOwnText(host)) host.textContent = 'i';
    },

    'ui-empty'(host) {
      host.classList.add('empty-state');
      if (!hasOwnText(host)) host.textContent = host.getAttribute('text') || '';
    },
  };

  const TAGS = Object.keys(BUILDERS);

  function mount(host) {
    if (host[MOUNTED]) return;
    host[MOUNTED] = true;
    BUILDERS[host.localName](host);
  }

  function upgradeAll() {
    for (const host of document.querySelectorAll(TAGS.join(','))) mount(host);
  }

  for (const tag of TAGS) {
    if (customElements.get(tag)) continue;
    customElements.define(tag, class extends HTMLElement {
      connectedCallback() {
        // While the document loads, the children may not be parsed yet;
        // DOMContentLoaded mounts the served markup in one pass.
        if (document.readyState === 'loading') return;
        mount(this);
      }
    });
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', upgradeAll);
  } else {
    upgradeAll();
  }

  window.UI = Object.freeze({ upgradeAll, icon });
})();
